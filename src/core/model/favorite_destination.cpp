/*
 * Turns a favorite placement failure into an Error that carries the enumerator's number as its
 * code and its name as the description.
 */
#include "stowpad/model/favorite_destination.hpp"

namespace stowpad {

std::string_view caseName(FavoritePlacementError value) noexcept {
  switch (value) {
    case FavoritePlacementError::missingMaterial: return "missingMaterial";
    case FavoritePlacementError::alreadyAssigned: return "alreadyAssigned";
    case FavoritePlacementError::missingBox: return "missingBox";
    case FavoritePlacementError::missingName: return "missingName";
  }
  // Reached when no case matches, such as for a number cast to the enum.
  return "unknown";
}

Error favoritePlacementError(FavoritePlacementError value) {
  return Error(ErrorDomain::favoritePlacement, static_cast<std::int64_t>(value), std::string(caseName(value)));
}

}  // namespace stowpad
