// Material search: names and texts matched under the current locale, plain-text files
// read at most once per version through the library's search cache.
#include <sys/stat.h>

#include <memory>
#include <unordered_map>
#include <utility>

#include <unicode/utf16.h>
#include <unicode/utf8.h>

#include "core/store/search/file_match_memo.hpp"
#include "stowpad/platform/file_system.hpp"
#include "stowpad/platform/json_reader.hpp"
#include "stowpad/platform/safe_path.hpp"
#include "stowpad/store/file_search_text.hpp"
#include "core/store/library_internals.hpp"
#include "stowpad/store/library.hpp"
#include "stowpad/text/unicode_text.hpp"

namespace stowpad {

namespace {

// The text after the last "." unless that dot starts the name.
std::string_view pathExtension(std::string_view name) {
  const std::size_t dot = name.rfind('.');
  if (dot == std::string_view::npos || dot == 0) return {};
  return name.substr(dot + 1);
}

bool isEligible(const Capture& capture) {
  return capture.kind == "text" || (capture.kind == "file" && isPlainTextExtension(pathExtension(capture.file)));
}

FileSearchText::Version versionOf(const struct stat& facts) {
  FileSearchText::Version version;
  version.size = static_cast<std::uint64_t>(facts.st_size);
  version.modified = FileSearchText::Version::Modified{facts.st_mtim.tv_sec, facts.st_mtim.tv_nsec};
  version.identifier = FileSearchText::Version::Identifier{static_cast<std::uint64_t>(facts.st_dev),
                                                            static_cast<std::uint64_t>(facts.st_ino)};
  return version;
}

// UTF-16 after a byte-order mark, as UTF-8; nothing for an odd length or a lone surrogate.
std::optional<std::string> decodeUtf16(std::string_view bytes, bool bigEndian) {
  if (bytes.size() % 2 != 0) return std::nullopt;
  const auto unit = [&](std::size_t index) {
    const auto first = static_cast<unsigned char>(bytes[2 * index]);
    const auto second = static_cast<unsigned char>(bytes[2 * index + 1]);
    return static_cast<char16_t>(bigEndian ? (first << 8 | second) : (second << 8 | first));
  };
  const std::size_t units = bytes.size() / 2;
  std::string out;
  out.reserve(bytes.size());
  for (std::size_t at = 1; at < units; ++at) {  // unit 0 is the mark
    UChar32 c = unit(at);
    if (U16_IS_LEAD(c)) {
      if (at + 1 >= units || !U16_IS_TRAIL(unit(at + 1))) return std::nullopt;
      c = U16_GET_SUPPLEMENTARY(c, unit(at + 1));
      ++at;
    } else if (U16_IS_TRAIL(c)) {
      return std::nullopt;
    }
    // Surrogates are excluded above, so every code point here has a UTF-8 form.
    char buffer[U8_MAX_LENGTH];
    std::int32_t length = 0;
    U8_APPEND_UNSAFE(buffer, length, c);
    out.append(buffer, static_cast<std::size_t>(length));
  }
  return out;
}

// Strict UTF-8, else UTF-16 in the byte order its mark gives, else nothing.
std::optional<std::string> decodeText(std::string&& bytes) {
  if (isValidUtf8(bytes)) return std::move(bytes);
  if (bytes.size() >= 2 && static_cast<unsigned char>(bytes[0]) == 0xFF && static_cast<unsigned char>(bytes[1]) == 0xFE) {
    return decodeUtf16(bytes, false);
  }
  if (bytes.size() >= 2 && static_cast<unsigned char>(bytes[0]) == 0xFE && static_cast<unsigned char>(bytes[1]) == 0xFF) {
    return decodeUtf16(bytes, true);
  }
  return std::nullopt;
}

// At most library_limits::kMaxSearchedFileSize + 1 bytes. A file is read only as far as its known size
// plus one byte (no megabyte buffer per small file); when that extra byte came, the
// file grew and is read again up to the bound.
std::optional<std::string> readBounded(const std::string& path, std::uint64_t knownSize) {
  constexpr std::size_t kBound = library_limits::kMaxSearchedFileSize + 1;
  try {
    const std::size_t first = static_cast<std::size_t>(std::min<std::uint64_t>(knownSize + 1, kBound));
    std::string bytes = fs::readFilePrefix(path, first);
    if (bytes.size() == first && first < kBound) bytes = fs::readFilePrefix(path, kBound);
    return bytes;
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

// The cache entry of a material's searchable file, read afresh when the cached one
// is of another version; nothing when the material has no searchable file.
// Locates stored files with the rules of checkedOwnedURL for one search: every
// folder on the way is examined once per search, and each file with the one lstat
// that both refuses a link and gives its facts.
class StoredFileLocator {
 public:
  // `resolvedRoot`: the library root, standardized with its links resolved.
  explicit StoredFileLocator(std::string resolvedRoot) : root_(std::move(resolvedRoot)) {}

  // The stored item's location and facts; nothing when a rule fails, a folder on the
  // way cannot be examined, or nothing is there.
  std::optional<std::pair<std::string, struct stat>> locate(const Capture& capture) {
    if (!safe_path::isComponent(capture.file)) return std::nullopt;
    const std::string relative = Library::relativePath(capture);
    if (!safe_path::isRelativePath(relative)) return std::nullopt;
    for (std::size_t slash = relative.find('/'); slash != std::string::npos; slash = relative.find('/', slash + 1)) {
      const std::string folder = relative.substr(0, slash);
      auto known = usableFolders_.find(folder);
      if (known == usableFolders_.end()) {
        struct stat facts {};
        const bool usable = fs::entryFactsErrno(fs::join(root_, folder), facts) == 0 && !S_ISLNK(facts.st_mode);
        known = usableFolders_.emplace(folder, usable).first;
      }
      if (!known->second) return std::nullopt;
    }
    std::pair<std::string, struct stat> found{fs::join(root_, relative), {}};
    if (fs::entryFactsErrno(found.first, found.second) != 0 || S_ISLNK(found.second.st_mode)) return std::nullopt;
    return found;
  }

 private:
  std::string root_;
  std::unordered_map<std::string, bool> usableFolders_;
};

// The cache entry of a material's searchable file, read afresh when the cached one
// is of another version; nothing when the material has no searchable file.
std::shared_ptr<const FileSearchText> fileText(StoredFileLocator& locator, FileSearchCache& cache,
                                               const Capture& capture) {
  if (!isEligible(capture)) return nullptr;
  auto located = locator.locate(capture);
  if (!located) return nullptr;
  const std::string& location = located->first;
  const std::optional<struct stat> facts = located->second;
  if (!facts || !S_ISREG(facts->st_mode) || facts->st_size < 0 ||
      static_cast<std::uint64_t>(facts->st_size) > library_limits::kMaxSearchedFileSize) {
    return nullptr;
  }
  const FileSearchText::Version version = versionOf(*facts);
  if (auto cached = cache.get(location); cached && *cached && (*cached)->version == version) return *cached;
  std::optional<std::string> bytes = readBounded(location, version.size);
  if (!bytes || bytes->size() > library_limits::kMaxSearchedFileSize) return nullptr;
  const std::size_t cost = bytes->size();
  auto entry = std::make_shared<const FileSearchText>(FileSearchText{version, decodeText(std::move(*bytes))});
  cache.set(location, entry, cost);
  return entry;
}

}  // namespace

std::optional<std::string> Library::searchableFileText(const Capture& capture) const {
  std::string resolvedRoot;
  try {
    resolvedRoot = fs::resolveLinks(fs::absolutePath(root_));
  } catch (const std::exception&) {
    return std::nullopt;
  }
  StoredFileLocator locator(std::move(resolvedRoot));
  const auto entry = fileText(locator, *fileSearchCache_, capture);
  if (!entry) return std::nullopt;
  return entry->value;
}

std::vector<Capture> Library::searchMaterials(std::string_view query, const std::vector<Capture>& in) const {
  const std::string_view trimmed = text::trimWhitespaceAndNewlines(query);
  if (trimmed.empty()) return in;
  const std::string locale = text::currentLocaleId();
  std::unique_ptr<text::LocaleTextSearch> searcher = fileMatches_->takeSearch(locale, trimmed);
  text::LocaleTextSearch& search = *searcher;
  std::string resolvedRoot;
  try {
    resolvedRoot = fs::resolveLinks(fs::absolutePath(root_));
  } catch (const std::exception&) {
    // No file can be located: names and note texts are still searched.
  }
  std::optional<StoredFileLocator> locator;
  if (!resolvedRoot.empty()) locator.emplace(resolvedRoot);
  std::vector<Capture> matches;
  for (const Capture& capture : in) {
    if (search.contains(capture.name)) {
      matches.push_back(capture);
      continue;
    }
    if (capture.text) {
      if (search.contains(*capture.text)) matches.push_back(capture);
      continue;
    }
    const auto entry = locator ? fileText(*locator, *fileSearchCache_, capture) : nullptr;
    if (!entry || !entry->value) continue;
    // A file text seen by this query before has its answer remembered: a search
    // repeated over unchanged files compares nothing again.
    std::optional<bool> found = fileMatches_->find(locale, trimmed, entry);
    if (!found) {
      found = search.contains(*entry->value);
      fileMatches_->remember(locale, trimmed, entry, *found);
    }
    if (*found) matches.push_back(capture);
  }
  fileMatches_->giveBack(locale, trimmed, std::move(searcher));
  return matches;
}

}  // namespace stowpad
