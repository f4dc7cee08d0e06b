// FavoriteDestination: where Library::favoriteMaterial puts a material, and
// FavoritePlacementError, the reasons it refuses. Plain values; thread-safe.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "stowpad/platform/error.hpp"
#include "stowpad/platform/uuid.hpp"

namespace stowpad {

class FavoriteDestination {
 public:
  enum class Kind { existingBox, newBox, currentLocation };

  // Join the existing collection whose id (batch) is `box`.
  static FavoriteDestination existingBox(const Uuid& box) { return {Kind::existingBox, box, {}}; }
  // Archive the material alone into a new "manual" collection named `name`.
  static FavoriteDestination newBox(std::string name) { return {Kind::newBox, {}, std::move(name)}; }
  // Leave the material where it is.
  static FavoriteDestination currentLocation() { return {Kind::currentLocation, {}, {}}; }

  Kind kind() const noexcept { return kind_; }
  const Uuid& box() const noexcept { return box_; }           // existingBox only
  const std::string& name() const noexcept { return name_; }  // newBox only

  friend bool operator==(const FavoriteDestination&, const FavoriteDestination&) = default;

 private:
  FavoriteDestination(Kind kind, Uuid box, std::string name) : kind_(kind), box_(box), name_(std::move(name)) {}
  Kind kind_;
  Uuid box_;
  std::string name_;
};

// The cases, in order: their index is the error's code.
enum class FavoritePlacementError : std::int64_t { missingMaterial, alreadyAssigned, missingBox, missingName };

// The case's name ("missingMaterial", ...).
std::string_view caseName(FavoritePlacementError value) noexcept;
// The Error thrown for a case: domain favoritePlacement, code = case index,
// description = the case name.
Error favoritePlacementError(FavoritePlacementError value);

}  // namespace stowpad
