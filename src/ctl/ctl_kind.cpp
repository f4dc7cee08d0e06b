/*
 * Derives the kind of a file from its name alone and words a warning for a hand-given kind that is
 * no category. The name is cut down to its lower-cased extension, which is looked up in a constant
 * table and then put to the plain-text test, so the table wins where both know an extension. The
 * warning tests the kind as written and uses a lower-cased copy only to find the nearest category.
 */
#include "ctl_kind.hpp"

#include <algorithm>
#include <string_view>
#include <vector>

#include <fmt/format.h>

#include "ctl_suggest.hpp"
#include "stowpad/model/capture.hpp"
#include "stowpad/store/file_search_text.hpp"

namespace stowpad::ctl {

namespace {

// The extension must be in lower case and without the dot, because it is compared with what
// extensionOf returns.
struct ExtensionKind {
  std::string_view extension;
  std::string_view kind;
};

// Types whose extension says what they are without reading them.
constexpr ExtensionKind kExtensionKinds[] = {
    {"png", "image"},  {"jpg", "image"},   {"jpeg", "image"}, {"gif", "image"},  {"webp", "image"},
    {"tif", "image"},               {"tiff", "image"},  {"bmp", "image"},  {"heic", "image"}, {"heif", "image"},
    {"avif", "image"},              {"svg", "image"},   {"mp3", "audio"},  {"wav", "audio"},  {"ogg", "audio"},
    {"oga", "audio"},               {"opus", "audio"},  {"flac", "audio"}, {"m4a", "audio"},  {"aac", "audio"},
    {"aiff", "audio"},              {"mp4", "video"},   {"m4v", "video"},  {"mov", "video"},  {"mkv", "video"},
    {"webm", "video"},              {"avi", "video"},   {"ogv", "video"},  {"pdf", "file"},   {"doc", "file"},
    {"docx", "file"},               {"odt", "file"},    {"rtf", "file"},   {"xls", "file"},   {"xlsx", "file"},
    {"ods", "file"},                {"ppt", "file"},    {"pptx", "file"},  {"odp", "file"},   {"zip", "file"},
    {"tar", "file"},                {"gz", "file"},     {"xz", "file"},    {"7z", "file"},    {"epub", "file"},
};

// Changes only A to Z and leaves other bytes alone, so UTF-8 text survives and the locale plays no
// part.
std::string lowerAscii(std::string_view text) {
  std::string lower(text);
  std::transform(lower.begin(), lower.end(), lower.begin(),
                 [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; });
  return lower;
}

// The text after the last dot of the last path component; "" when there is none
// (or the name only starts with one, as ".profile" does).
std::string extensionOf(std::string_view path) {
  while (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
  const std::size_t slash = path.rfind('/');
  const std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
  // "a.b/Photo.PNG" gives "png", "x.tar.gz" gives "gz", and "name." gives an empty text, which
  // kindFromExtension treats as undecided.
  const std::size_t dot = name.rfind('.');
  if (dot == std::string_view::npos || dot == 0) return {};
  return lowerAscii(name.substr(dot + 1));
}

}  // namespace

std::optional<std::string> kindFromExtension(const std::string& path, bool isFolder) {
  // Decided before the name is looked at: a folder called "clips.mp4" is a file, not a video.
  if (isFolder) return "file";
  const std::string extension = extensionOf(path);
  if (extension.empty()) return std::nullopt;
  for (const ExtensionKind& entry : kExtensionKinds) {
    if (entry.extension == extension) return std::string(entry.kind);
  }
  if (isPlainTextExtension(extension)) return "file";
  return std::nullopt;
}

std::optional<std::string> kindWarning(const std::string& kind) {
  if (captureCategory(kind)) return std::nullopt;
  std::vector<std::string> categories;
  for (const CaptureCategory category : kAllCaptureCategories) categories.emplace_back(rawValue(category));
  const auto nearest = nearestWord(lowerAscii(kind), categories, Closeness::any);
  return fmt::format("kind \"{}\" is no category; it is kept as written and the material shows as a file "
                     "(the nearest category is \"{}\")",
                     kind, nearest.value_or("file"));
}

}  // namespace stowpad::ctl
