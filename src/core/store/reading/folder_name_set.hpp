// FolderNameSet: the names of one folder, for telling whether a name is among them.
// One flat table of slots and one block of name bytes: a lookup costs a probe of the
// table and one compare, where a node-based set walks several dependent pointers (on
// a save of 10k records that walk was the largest cost of checking their files).
// Built once by one thread, then read by any.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace stowpad {

class FolderNameSet {
 public:
  // Adds `name` (at most 255 bytes, as a file name is; a folder's names are distinct,
  // so no duplicate check is made). Throws std::length_error for a longer name.
  void add(std::string_view name);
  bool contains(std::string_view name) const noexcept;

  std::size_t size() const noexcept { return count_; }
  std::size_t bytes() const noexcept { return text_.capacity() + slots_.capacity() * sizeof(Slot); }

 private:
  // The name's offset in text_ (where its length byte is) + 1, 0 for an empty slot,
  // and the top bits of its hash, which settle most mismatches without the text.
  struct Slot {
    std::uint64_t word = 0;
  };
  static constexpr int kOffsetBits = 40;
  static constexpr std::uint64_t kOffsetMask = (std::uint64_t{1} << kOffsetBits) - 1;

  static std::uint64_t hash(std::string_view name) noexcept;
  void grow();
  void place(std::uint64_t word, std::uint64_t hash) noexcept;

  std::string text_;  // each name as its length byte and its bytes
  std::vector<Slot> slots_;
  std::size_t count_ = 0;
};

}  // namespace stowpad
