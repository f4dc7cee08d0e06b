/*
 * Checks raw values from outside against the case tables and turns the accepted ones into a filter
 * for the snapshot.
 */
#include "box_configuration.hpp"

namespace stowpad::widget {

bool isCase(std::span<const BoxWidgetCase> cases, std::string_view value) noexcept {
  for (const BoxWidgetCase& c : cases) {
    if (c.rawValue == value) return true;
  }
  return false;
}

// Each value is judged on its own, so a bad one does not discard the others: "week", "manual",
// "all" and -1 give scope "today", source "manual", type "all" and no favourites restriction.
BoxConfiguration BoxConfiguration::fromRawValues(const char* scope, const char* source, const char* type,
                                                 int favoritesOnly) noexcept {
  BoxConfiguration configuration;
  // The null test comes first because a string_view must not be built from a null pointer.
  if (scope != nullptr && isCase(BoxWidgetScope::cases, scope)) configuration.scope = scope;
  if (source != nullptr && isCase(BoxWidgetSource::cases, source)) configuration.source = source;
  if (type != nullptr && isCase(BoxWidgetType::cases, type)) configuration.type = type;
  if (favoritesOnly >= 0) configuration.favoritesOnly = favoritesOnly != 0;
  return configuration;
}

WidgetBoxFilter BoxConfiguration::filter() const {
  WidgetBoxFilter result;
  result.source = source;
  result.type = type;
  result.favoritesOnly = favoritesOnly;
  result.scope = scope == "all" ? "all" : "today";
  return result;
}

}  // namespace stowpad::widget
