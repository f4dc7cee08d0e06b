// CaptureDisplayFilter: the user's view filter (only manually added materials, only
// favorites, a set of categories), the test whether a capture passes it, and its
// JSON form. Plain value; thread-safe to copy.
#pragma once

#include <set>
#include <string>
#include <string_view>

#include "stowpad/model/capture.hpp"

namespace stowpad {

struct CaptureDisplayFilter {
  bool manualOnly = false;
  bool favoritesOnly = false;
  std::set<CaptureCategory> categories{kAllCaptureCategories.begin(), kAllCaptureCategories.end()};

  // Whether the filter hides anything: either flag set, or not exactly all seven
  // categories (an empty set counts).
  bool isActive() const;
  // Whether `capture` passes: manual source when manualOnly, a favorite when
  // favoritesOnly, and its display category in `categories`.
  bool matches(const Capture& capture) const;

  friend bool operator==(const CaptureDisplayFilter&, const CaptureDisplayFilter&) = default;
};

// {"manualOnly":..,"favoritesOnly":..,"categories":[raw values]}; categories in
// display order.
std::string encodeCaptureDisplayFilter(const CaptureDisplayFilter& filter);
// Strict: all three keys are required, with the right JSON types and known category
// raw values (else Error, json domain). Duplicate categories merge; unknown keys are ignored.
CaptureDisplayFilter decodeCaptureDisplayFilter(std::string_view json);

}  // namespace stowpad
