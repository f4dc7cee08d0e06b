// BoxSize: the three preset sizes of a box window, with their stored raw values
// and display titles. A plain value (an enumeration with behaviour); safe to
// share across threads.
#pragma once

#include <array>
#include <optional>
#include <string_view>

#include "stowpad/geometry/values.hpp"

namespace stowpad {

class BoxSize {
 public:
  enum Case { small, medium, large };

  // Every case in order.
  static constexpr std::array<Case, 3> allCases{small, medium, large};
  // Width ÷ height of every preset; a preset's height is its width ÷ this, rounded.
  static constexpr double aspectRatio = 62.0 / 47.0;

  constexpr BoxSize(Case value) noexcept : value_(value) {}

  // The case whose raw value is exactly `rawValue` (case-sensitive); absent otherwise.
  static std::optional<BoxSize> fromRawValue(std::string_view rawValue) noexcept;

  constexpr Case value() const noexcept { return value_; }
  // "small", "medium", "large".
  std::string_view rawValue() const noexcept;
  // "Small", "Medium", "Large".
  std::string_view title() const noexcept;
  // 500 × 379, 620 × 470, 760 × 576 points.
  Size size() const noexcept;

  friend constexpr bool operator==(BoxSize, BoxSize) = default;

 private:
  Case value_;
};

}  // namespace stowpad
