/*
 * Maps each box size to its raw spelling, display title and dimensions; parsing searches the cases
 * through rawValue(), so the spellings are written down only once.
 */
#include "stowpad/geometry/box_size.hpp"

namespace stowpad {

std::optional<BoxSize> BoxSize::fromRawValue(std::string_view rawValue) noexcept {
  // The match is exact and case-sensitive: "Small" or an empty text gives nullopt, not the medium
  // fallback.
  for (Case c : allCases) {
    if (BoxSize(c).rawValue() == rawValue) return BoxSize(c);
  }
  return std::nullopt;
}

std::string_view BoxSize::rawValue() const noexcept {
  switch (value_) {
    case small: return "small";
    case medium: return "medium";
    case large: return "large";
  }
  return "medium";
}

std::string_view BoxSize::title() const noexcept {
  switch (value_) {
    case small: return "Small";
    case medium: return "Medium";
    case large: return "Large";
  }
  return "Medium";
}

Size BoxSize::size() const noexcept {
  // Heights are the widths ÷ aspectRatio, rounded.
  switch (value_) {
    case small: return {500, 379};
    case medium: return {620, 470};
    case large: return {760, 576};
  }
  return {620, 470};
}

}  // namespace stowpad
