// BoxConfiguration: the widget's configuration intent "Box display" (scope,
// source, type, favourites only), its enumerations with their titles in
// declaration order, and the mapping onto the snapshot model's WidgetBoxFilter.
// Plain values and constants; safe from any thread.
#pragma once

#include <array>
#include <span>
#include <string>
#include <string_view>

#include "stowpad/snapshot/widget_box_filter.hpp"

namespace stowpad::widget {

struct BoxWidgetCase {
  std::string_view rawValue;
  std::string_view title;
};

namespace BoxWidgetScope {
inline constexpr std::string_view typeName = "BoxWidgetScope";
inline constexpr std::string_view typeTitle = "Scope";
inline constexpr std::array<BoxWidgetCase, 2> cases{{{"today", "Today"}, {"all", "All files"}}};
}  // namespace BoxWidgetScope

namespace BoxWidgetSource {
inline constexpr std::string_view typeName = "BoxWidgetSource";
inline constexpr std::string_view typeTitle = "Source";
inline constexpr std::array<BoxWidgetCase, 3> cases{
    {{"all", "All sources"}, {"clipboard", "Copied content"}, {"manual", "Actively collected"}}};
}  // namespace BoxWidgetSource

namespace BoxWidgetType {
inline constexpr std::string_view typeName = "BoxWidgetType";
inline constexpr std::string_view typeTitle = "Types";
inline constexpr std::array<BoxWidgetCase, 8> cases{{{"all", "All"},
                                                     {"image", "Images"},
                                                     {"screenshot", "Screenshots"},
                                                     {"video", "Video"},
                                                     {"audio", "Audio"},
                                                     {"text", "Text"},
                                                     {"link", "Links"},
                                                     {"file", "Other files"}}};
}  // namespace BoxWidgetType

struct BoxConfiguration {
  static constexpr std::string_view title = "Box display";

  std::string scope = "today";   // a BoxWidgetScope raw value
  std::string source = "all";    // a BoxWidgetSource raw value
  std::string type = "all";      // a BoxWidgetType raw value
  bool favoritesOnly = false;

  friend bool operator==(const BoxConfiguration&, const BoxConfiguration&) = default;

  // A configuration from raw values as a host stores them. A null text, a text
  // that names no case of its enumeration, or a negative flag keeps the default.
  static BoxConfiguration fromRawValues(const char* scope, const char* source, const char* type,
                                        int favoritesOnly) noexcept;

  // The filter this configuration selects: the raw values of source and type,
  // the flag, and scope "all" for All files, else "today".
  WidgetBoxFilter filter() const;
};

// Whether `value` is the raw value of one of `cases`.
bool isCase(std::span<const BoxWidgetCase> cases, std::string_view value) noexcept;

}  // namespace stowpad::widget
