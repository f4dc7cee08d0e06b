/*
 * Translates the widget's English keys through one compiled-in table, or hands them back
 * unchanged. A language identifier is reduced once to a single flag, and later lookups need just
 * that flag and the table. Counts take the same lookup before the number is put in.
 */
#include "widget_catalog.hpp"

#include <array>
#include <cctype>
#include <utility>

namespace stowpad::widget {
namespace {

// The size is part of the type: a further pair needs a higher count, or the initialiser does not
// compile.
constexpr std::array<std::pair<std::string_view, std::string_view>, 21> kChinese{{
    {"Today", "今天"},
    {"All files", "所有文件"},
    {"No matching materials", "没有匹配的素材"},
    {"1 item", "1 项"},
    {"%lld items", "%lld 项"},
    {"Copied content", "复制的内容"},
    {"Actively collected", "主动收集"},
    {"Open Stowpad", "打开 Stowpad"},
    {"All", "全部"},
    {"Images", "图片"},
    {"Screenshots", "截图"},
    {"Video", "视频"},
    {"Audio", "音频"},
    {"Text", "文本"},
    {"Links", "链接"},
    {"Other files", "其他文件"},
    {"Scope", "范围"},
    {"Source", "来源"},
    {"Types", "类型"},
    {"All sources", "所有来源"},
    {"Favorites only", "仅收藏"},
}};

std::string lower(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  for (char& c : out) if (c == '_') c = '-';
  return out;
}

}  // namespace

WidgetCatalog WidgetCatalog::forLanguage(std::string_view language) noexcept {
  const std::string id = lower(language);
  if (id != "zh" && !id.starts_with("zh-")) return WidgetCatalog(false);
  // Traditional scripts and regions that write them are not Simplified Chinese.
  if (id.find("hant") != std::string::npos) return WidgetCatalog(false);
  // A named script outweighs the region: "zh-Hans-HK" stays Chinese, while "zh_TW" is lowered to
  // "zh-tw" and falls back to English.
  if (id.find("hans") == std::string::npos &&
      (id.ends_with("-tw") || id.ends_with("-hk") || id.ends_with("-mo"))) {
    return WidgetCatalog(false);
  }
  return WidgetCatalog(true);
}

std::string WidgetCatalog::text(std::string_view key) const {
  if (chinese_) {
    for (const auto& [k, v] : kChinese) {
      if (k == key) return std::string(v);
    }
  }
  return std::string(key);
}

std::string WidgetCatalog::itemCount(long long count) const {
  if (count == 1) return text("1 item");
  std::string format = text("%lld items");
  const std::size_t at = format.find("%lld");
  // Plain replacement of the four characters, not printf: 3 gives "3 items" or "3 项", and 0 takes
  // this form too.
  if (at != std::string::npos) format.replace(at, 4, std::to_string(count));
  return format;
}

}  // namespace stowpad::widget
