// FlatIndexTable: which of a caller's items (numbered from 0, kept by the caller) has
// a given key, in one flat array of 64-bit slots. A slot holds an item number and the
// top 32 bits of its key's hash, so that a lookup costs one probe and, only when
// those bits agree, one comparison of keys; a node-based set walks several dependent
// pointers instead (on a save of 10k records that walk was the largest cost of
// checking their files, and at 100k records grouping them that way cost more than
// writing library.json).
// Linear probing, at most kMaxProbes slots from a key's home: keys crafted to crowd
// one place make insert() answer gaveUp rather than take quadratic time, and the
// caller then falls back to a way that cannot be crowded (sorting, an ordered map) or
// treats what it did not enter as unknown. find() stays exact whatever was refused.
// The caller hashes (keys differ per user) and compares (given an item number).
// Used by one thread at a time; const lookups may run on several at once.
#pragma once

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace stowpad {

class FlatIndexTable {
 public:
  static constexpr std::size_t kMaxProbes = 64;
  static constexpr std::uint32_t kMaxItem = UINT32_MAX - 1;

  enum class Outcome {
    inserted,  // the item was entered
    found,     // an item with an equal key was there already (`item` says which)
    gaveUp,    // the key's place is crowded: nothing was entered
  };
  struct Answer {
    Outcome outcome;
    std::uint32_t item = 0;
  };

  // Room for `expected` items without growing.
  explicit FlatIndexTable(std::size_t expected = 0) { reserve(expected); }

  void reserve(std::size_t expected) {
    std::size_t capacity = std::max<std::size_t>(slots_.size(), 16);
    while (capacity < expected * 2) capacity *= 2;
    if (capacity != slots_.size()) rehash(capacity);
  }

  // Enters `item` (at most kMaxItem) under `hash` unless an item whose key is equal
  // (`equal(other)` is true) is there already.
  template <typename Equal>
  Answer insert(std::uint64_t hash, std::uint32_t item, Equal&& equal) {
    if (size_ >= kMaxItem / 2) return {Outcome::gaveUp, 0};  // a table of 2^32 slots is full
    if ((size_ + 1) * 2 > slots_.size()) rehash(slots_.size() * 2);
    const std::uint64_t tag = hash >> 32;
    std::size_t at = home(tag);
    for (std::size_t probes = 0;; ++probes, at = (at + 1) & mask_) {
      const std::uint64_t slot = slots_[at];
      if (slot == 0) break;
      if ((slot >> 32) == tag && equal(static_cast<std::uint32_t>(slot) - 1)) {
        return {Outcome::found, static_cast<std::uint32_t>(slot) - 1};
      }
      if (probes + 1 >= kMaxProbes) return {Outcome::gaveUp, 0};
    }
    slots_[at] = (tag << 32) | (std::uint64_t{item} + 1);
    ++size_;
    return {Outcome::inserted, item};
  }

  // The item entered under `hash` whose key is equal, if any.
  template <typename Equal>
  std::optional<std::uint32_t> find(std::uint64_t hash, Equal&& equal) const {
    if (size_ == 0) return std::nullopt;
    const std::uint64_t tag = hash >> 32;
    std::size_t at = home(tag);
    for (std::size_t probes = 0; probes <= longest_; ++probes, at = (at + 1) & mask_) {
      const std::uint64_t slot = slots_[at];
      if (slot == 0) return std::nullopt;
      if ((slot >> 32) == tag && equal(static_cast<std::uint32_t>(slot) - 1))
        return static_cast<std::uint32_t>(slot) - 1;
    }
    return std::nullopt;
  }

  std::size_t size() const noexcept { return size_; }
  std::size_t bytes() const noexcept { return slots_.capacity() * sizeof(std::uint64_t); }

 private:
  // The home slot of a tag: its top bits (a prefix of the tag, so that growing needs
  // no hash but the tag).
  std::size_t home(std::uint64_t tag) const noexcept { return static_cast<std::size_t>(tag >> shift_); }

  void rehash(std::size_t capacity) {
    std::vector<std::uint64_t> old(capacity, 0);
    old.swap(slots_);
    mask_ = capacity - 1;
    shift_ = 32 - std::countr_zero(capacity);
    longest_ = 0;
    for (const std::uint64_t slot : old) {
      if (slot == 0) continue;
      std::size_t at = home(slot >> 32);
      std::size_t probes = 0;
      for (; slots_[at] != 0; at = (at + 1) & mask_) ++probes;
      slots_[at] = slot;
      longest_ = std::max(longest_, probes);
    }
    longest_ = std::max(longest_, kMaxProbes);
  }

  std::vector<std::uint64_t> slots_;
  std::size_t mask_ = 0;
  int shift_ = 32;
  std::size_t size_ = 0;
  // Probes a find() may need: kMaxProbes, or more for an item a growth placed farther.
  std::size_t longest_ = kMaxProbes;
};

}  // namespace stowpad
