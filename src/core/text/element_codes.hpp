// ElementCodes: a short code for each distinct processed collation element, written
// like UTF-8 (a lead byte below 0x80 or from 0xC0, then bytes 0x80..0xBF), so that a
// byte search for a query's codes can only find them at the start of a code. The
// first codes go to the elements of the plain characters, which then take a byte.
// Not synchronised; read-only use (`find`) is safe from several threads.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>

namespace stowpad::text {

class ElementCodes {
 public:
  // Appends the code of `value`, giving it the next free code when it has none;
  // false when the codes are used up.
  bool append(std::uint64_t value, std::string& out);
  // Appends the code of `value`; false when it has none (no text holds it).
  bool appendKnown(std::uint64_t value, std::string& out) const;
  std::size_t memoryBytes() const noexcept { return ids_.size() * (sizeof(std::uint64_t) + 2 * sizeof(std::uint32_t)); }

 private:
  static constexpr std::uint32_t kCodeCount = 1u << 21;  // what four bytes can hold
  std::unordered_map<std::uint64_t, std::uint32_t> ids_;
};

}  // namespace stowpad::text
