/*
 * Turns the raw text of a drop or the clipboard into items, and maps MIME types and file names to
 * the words the box stores. A list is split into trimmed lines, and each URI becomes a file item
 * if `localPath` can resolve it on this machine, else a text item. The helpers work on views into
 * the caller's data, and the results own copies. Unusable input leads to an empty result or a
 * fallback, not to an error.
 */
#include "incoming_material.hpp"

#include <algorithm>
#include <array>
#include <cctype>

namespace stowpad::box {
namespace {

// The value 0 to 15 of a hex digit in either case, or -1 for another character.
int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Percent-escapes decoded; nothing when an escape is broken or decodes to NUL.
std::optional<std::string> percentDecoded(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '%') {
      out += text[i];
      continue;
    }
    // An escape cut short by the end of the text counts as broken, so "%4" gives nothing.
    const int high = i + 1 < text.size() ? hexValue(text[i + 1]) : -1;
    const int low = i + 2 < text.size() ? hexValue(text[i + 2]) : -1;
    if (high < 0 || low < 0) return std::nullopt;
    // "%20" gives 2 * 16 + 0 = 32, a space.
    const char decoded = static_cast<char>(high * 16 + low);
    if (decoded == '\0') return std::nullopt;
    out += decoded;
    // Skips the two digits; the loop's own step passes the percent sign.
    i += 2;
  }
  return out;
}

std::string lowered(std::string_view text) {
  std::string out(text);
  // The parameter is unsigned because std::tolower is undefined for negative values, which bytes
  // above 127 can be as plain char.
  std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return std::tolower(c); });
  return out;
}

// The local path a file: URI names, when it names one on this machine.
std::optional<std::string> localPath(std::string_view uri, std::string_view hostName) {
  constexpr std::string_view scheme = "file://";
  if (uri.size() < scheme.size() || lowered(uri.substr(0, scheme.size())) != scheme) return std::nullopt;
  const std::string_view rest = uri.substr(scheme.size());
  const std::size_t slash = rest.find('/');
  // Without a slash after the host there is no path to name.
  if (slash == std::string_view::npos) return std::nullopt;
  const std::string host = lowered(rest.substr(0, slash));
  if (!host.empty() && host != "localhost" && host != lowered(hostName)) return std::nullopt;
  std::string_view path = rest.substr(slash);
  // A query or fragment is no part of a file's name.
  path = path.substr(0, std::min(path.find('?'), path.find('#')));
  // Decoding comes after the cut, so an escaped "%3F" stays in the name as a question mark.
  return percentDecoded(path);
}

std::string_view trimmedLine(std::string_view line) {
  while (!line.empty() && (line.back() == '\r' || line.back() == ' ' || line.back() == '\t')) line.remove_suffix(1);
  while (!line.empty() && (line.front() == ' ' || line.front() == '\t')) line.remove_prefix(1);
  return line;
}

// Splits at line feeds; a final one adds no empty line. The views point into `text` and must not
// outlive it.
std::vector<std::string_view> lines(std::string_view text) {
  std::vector<std::string_view> out;
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    out.push_back(trimmedLine(text.substr(0, end)));
    // Needed before the step below: npos + 1 wraps to 0, which would remove nothing and loop for
    // ever.
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  return out;
}

// The lowercased part after the last dot of the last path component: "/a.b/c" has none, "x.tar.GZ"
// gives "gz".
std::string extensionOf(std::string_view path) {
  const std::size_t slash = path.rfind('/');
  const std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
  const std::size_t dot = name.rfind('.');
  // A leading dot marks a hidden file, so ".bashrc" has no extension.
  if (dot == std::string_view::npos || dot == 0) return {};
  return lowered(name.substr(dot + 1));
}

}  // namespace

std::vector<IncomingMaterial> parseUriList(std::string_view list, std::string_view hostName) {
  std::vector<IncomingMaterial> out;
  for (const std::string_view line : lines(list)) {
    // Some sources end the data with a NUL.
    const std::string_view uri = line.substr(0, line.find('\0'));
    if (uri.empty() || uri.front() == '#') continue;
    if (std::optional<std::string> path = localPath(uri, hostName); path && !path->empty() && path->front() == '/') {
      out.push_back(IncomingMaterial::file(std::move(*path)));
    } else {
      // The URI goes in as written, with its escapes undecoded.
      out.push_back(IncomingMaterial::text(std::string(uri)));
    }
  }
  return out;
}

std::vector<IncomingMaterial> parseCopiedFiles(std::string_view data, std::string_view hostName) {
  const std::size_t end = data.find('\n');
  const std::string_view first = trimmedLine(data.substr(0, end));
  // Any other first line stays in the data, so a list without the verb loses no entry. Whether it
  // said copy or cut is not passed on.
  if (first == "copy" || first == "cut") {
    // A verb with no line after it leaves an empty list.
    data = end == std::string_view::npos ? std::string_view() : data.substr(end + 1);
  }
  return parseUriList(data, hostName);
}

std::optional<std::string> pictureExtension(std::string_view mimeType) {
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 9> kTypes{{
      {"image/png", "png"},
      {"image/jpeg", "jpg"},
      {"image/jpg", "jpg"},
      {"image/gif", "gif"},
      {"image/webp", "webp"},
      {"image/tiff", "tiff"},
      {"image/bmp", "bmp"},
      {"image/avif", "avif"},
      {"image/heic", "heic"},
  }};
  // The whole type must match, so one with parameters after a semicolon finds nothing.
  const std::string type = lowered(mimeType);
  for (const auto& [name, extension] : kTypes) {
    if (type == name) return std::string(extension);
  }
  return std::nullopt;
}

// Goes by the name alone and does not look at the disk.
std::string kindForFile(std::string_view path) {
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 24> kKinds{{
      {"png", "image"}, {"jpg", "image"},  {"jpeg", "image"}, {"gif", "image"},  {"webp", "image"},
      {"tif", "image"}, {"tiff", "image"}, {"bmp", "image"},  {"heic", "image"}, {"avif", "image"},
      {"svg", "image"}, {"mp3", "audio"},  {"wav", "audio"},  {"m4a", "audio"},  {"aac", "audio"},
      {"flac", "audio"}, {"ogg", "audio"}, {"opus", "audio"}, {"mp4", "video"},  {"mov", "video"},
      {"mkv", "video"}, {"webm", "video"}, {"avi", "video"},  {"m4v", "video"},
  }};
  const std::string extension = extensionOf(path);
  for (const auto& [name, kind] : kKinds) {
    if (extension == name) return std::string(kind);
  }
  return "file";
}

}  // namespace stowpad::box
