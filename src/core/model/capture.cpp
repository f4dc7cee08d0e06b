/*
 * Translates the capture enums to and from their raw texts, builds captures and decides which
 * category one is shown under. Both directions share one table per enum, with the enumerator's
 * value as the index.
 */
#include "stowpad/model/capture.hpp"

#include <utility>

namespace stowpad {

namespace {

// The order must follow the enumerators of CaptureCategory, here and in kCategoryTitle: a swapped
// entry would still compile but change the meaning of every raw text read or written.
constexpr std::array<std::string_view, 7> kCategoryRaw = {"screenshot", "image", "text", "link",
                                                          "audio",      "video", "file"};
constexpr std::array<std::string_view, 7> kCategoryTitle = {"Screenshots", "Images", "Text",       "Links",
                                                            "Audio",       "Video",  "Other files"};
constexpr std::array<std::string_view, 6> kOriginRaw = {"clipboard",  "fileImport", "dragDrop",
                                                         "screenshot", "recording",  "quickNote"};
constexpr std::array<std::string_view, 2> kSourceRaw = {"manual", "automatic"};

template <typename Enum, std::size_t N>
std::optional<Enum> fromRaw(const std::array<std::string_view, N>& table, std::string_view raw) noexcept {
  // The position found becomes the enumerator: "link" is at index 3 of kCategoryRaw, so it gives
  // the category with value 3. Unknown texts give nullopt.
  for (std::size_t i = 0; i < N; ++i) {
    if (table[i] == raw) return static_cast<Enum>(i);
  }
  return std::nullopt;
}

}  // namespace

std::string_view rawValue(CaptureCategory value) noexcept { return kCategoryRaw[static_cast<std::size_t>(value)]; }
std::string_view rawValue(CaptureOrigin value) noexcept { return kOriginRaw[static_cast<std::size_t>(value)]; }
std::string_view rawValue(CaptureSource value) noexcept { return kSourceRaw[static_cast<std::size_t>(value)]; }

std::optional<CaptureCategory> captureCategory(std::string_view raw) noexcept {
  return fromRaw<CaptureCategory>(kCategoryRaw, raw);
}
std::optional<CaptureOrigin> captureOrigin(std::string_view raw) noexcept { return fromRaw<CaptureOrigin>(kOriginRaw, raw); }
std::optional<CaptureSource> captureSource(std::string_view raw) noexcept { return fromRaw<CaptureSource>(kSourceRaw, raw); }

std::string_view title(CaptureCategory value) noexcept { return kCategoryTitle[static_cast<std::size_t>(value)]; }

// Every capture built here gets a fresh random id, so two made from equal arguments still differ.
// Members without a parameter keep the defaults of their declaration.
Capture::Capture(std::string name_, std::string kind_, std::string file_, std::optional<std::string> text_,
                 Timestamp date_, std::optional<Uuid> recordID_, std::optional<double> offset_,
                 std::optional<CaptureSource> source_, std::optional<CaptureCategory> category_,
                 std::optional<CaptureOrigin> origin_)
    : id(Uuid::random()),
      name(std::move(name_)),
      kind(std::move(kind_)),
      date(date_),
      file(std::move(file_)),
      text(std::move(text_)),
      recordID(recordID_),
      offset(offset_),
      source(source_),
      category(category_),
      origin(origin_) {}

CaptureCategory Capture::displayCategory() const {
  // A category set explicitly wins over anything derived from kind.
  if (category) return *category;
  // The name stands in only when text is absent; a text that is present but empty is still the one
  // judged.
  if (kind == "text") return textCategory(text ? *text : name);
  // Other kinds are read as raw categories: "audio" gives audio, while a kind missing from the
  // table falls back to file.
  return captureCategory(kind).value_or(CaptureCategory::file);
}

}  // namespace stowpad
