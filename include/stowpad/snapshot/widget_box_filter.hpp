// WidgetBoxFilter: the part of a box one widget shows, as its configuration
// chooses it (scope, source, type, favourites only). Fields are free text; a
// value the filter does not understand is kept as given and matches as the
// rules below say (for the source: nothing).
// Plain value, safe to copy and share across threads.
#pragma once

#include <string>

#include "stowpad/snapshot/widget_material.hpp"

namespace stowpad {

struct WidgetBoxFilter {
  std::string source = "all";  // "all", "manual", "clipboard"
  std::string type = "all";    // "all" or a capture category raw value
  bool favoritesOnly = false;
  std::string scope = "today";  // "today", "all"

  friend bool operator==(const WidgetBoxFilter&, const WidgetBoxFilter&) = default;

  // Whether `material` passes, testing in order: scope (anything but "all" drops
  // archived materials; no date is looked at), favourites, source ("manual":
  // source is "manual"; "clipboard": origin is "clipboard" or source is
  // "automatic"; "all": any; anything else: none), type ("all": any; else the
  // category must equal it, and "image" also takes "screenshot").
  bool matches(const WidgetMaterial& material) const noexcept;
};

}  // namespace stowpad
