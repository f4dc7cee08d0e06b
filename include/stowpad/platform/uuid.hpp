// Uuid: a 128-bit identifier. Its text form is the canonical 36-character form,
// written with upper-case hexadecimal digits; parsing accepts either case.
// Plain value; thread-safe.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace stowpad {

class Uuid {
 public:
  Uuid() = default;
  explicit Uuid(const std::array<std::uint8_t, 16>& bytes) : bytes_(bytes) {}

  // A new random (version 4) identifier from the system's secure random source.
  static Uuid random();
  // Parses the 8-4-4-4-12 form in either letter case; nothing for any other text.
  static std::optional<Uuid> parse(std::string_view text) noexcept;

  // Upper-case canonical text.
  std::string string() const;
  // The same 36 characters, without allocating.
  std::array<char, 36> text() const noexcept;
  const std::array<std::uint8_t, 16>& bytes() const noexcept { return bytes_; }

  friend bool operator==(const Uuid&, const Uuid&) = default;
  friend auto operator<=>(const Uuid&, const Uuid&) = default;

 private:
  std::array<std::uint8_t, 16> bytes_{};
};

struct UuidHash {
  std::size_t operator()(const Uuid& id) const noexcept;
};

}  // namespace stowpad
