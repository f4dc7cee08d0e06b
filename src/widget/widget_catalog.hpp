// The widget's texts: every text it shows is a localisation key (the English
// text) looked up in the catalog of the snapshot's language. English and
// Simplified Chinese are provided; any other language shows English.
// Immutable tables; safe from any thread.
#pragma once

#include <string>
#include <string_view>

namespace stowpad::widget {

class WidgetCatalog {
 public:
  // The catalog for a locale identifier: "zh", "zh-Hans", "zh_CN", "zh-Hans-CN",
  // ... give Simplified Chinese (traditional "zh-Hant", "zh-TW", "zh-HK" do not);
  // everything else English.
  static WidgetCatalog forLanguage(std::string_view language) noexcept;

  // The catalog's language: "en" or "zh-Hans".
  std::string_view language() const noexcept { return chinese_ ? "zh-Hans" : "en"; }
  // The text of a key; an unknown key is shown as it is.
  std::string text(std::string_view key) const;
  // "1 item" for 1, else "%lld items" with the count.
  std::string itemCount(long long count) const;

 private:
  explicit WidgetCatalog(bool chinese) noexcept : chinese_(chinese) {}
  bool chinese_ = false;
};

}  // namespace stowpad::widget
