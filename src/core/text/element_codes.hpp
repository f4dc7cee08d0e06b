// ElementCodes: a short code for each distinct processed collation element, written
// like UTF-8 (a lead byte below 0x80 or from 0xC0, then bytes 0x80..0xBF), so that a
// byte search for a query's codes can only find them at the start of a code. The
// first codes go to the elements of the plain characters, which then take a byte.
// Each code also keeps whether a match may, as a rule, start at it and end before
// it (as where it was first seen): a text keeps only the places that differ, which
// are few (an accent of a precomposed letter, say, never starts or ends a match).
// Not synchronised; read-only use is safe from several threads.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace stowpad::text {

class ElementCodes {
 public:
  static constexpr std::uint8_t kMayStart = 1;
  static constexpr std::uint8_t kMayEndBefore = 2;

  // Appends the code of `value`, giving it the next free code when it has none; its
  // id, or nothing when the codes are used up.
  std::optional<std::uint32_t> append(std::uint64_t value, std::string& out);
  // Appends the code of `value`; its id, or nothing when it has none (no text holds it).
  std::optional<std::uint32_t> appendKnown(std::uint64_t value, std::string& out) const;
  // The id of the code that starts at `at`.
  static std::uint32_t idAt(const char* at);

  // What matches may do at code `id`, as a rule; set once, by the first text that has it.
  std::uint8_t rule(std::uint32_t id) const { return rules_[id]; }
  void setRuleIfNew(std::uint32_t id, std::uint8_t rule);

  std::size_t memoryBytes() const noexcept {
    return ids_.size() * (sizeof(std::uint64_t) + 2 * sizeof(std::uint32_t)) + rules_.capacity();
  }

 private:
  static constexpr std::uint32_t kCodeCount = 1u << 21;  // what four bytes can hold
  static constexpr std::uint8_t kUnset = 0x80;
  std::unordered_map<std::uint64_t, std::uint32_t> ids_;
  std::vector<std::uint8_t> rules_;
};

}  // namespace stowpad::text
