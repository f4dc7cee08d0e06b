// Safe names and link-free resolution below a root.
#include "stowpad/platform/safe_path.hpp"

#include <sys/stat.h>

#include <cerrno>
#include <cstdint>
#include <cstring>

#include "stowpad/platform/error.hpp"
#include "stowpad/platform/file_system.hpp"

namespace stowpad::safe_path {

namespace {

// Whether `text` holds a NUL or (with `orSlash`) a '/'. Names are short: a library
// opening checks one per record, so eight bytes are looked at a time rather than
// calling memchr, whose set-up costs more than the scan of a short name.
template <bool orSlash>
bool holdsNul(std::string_view text) noexcept {
  constexpr std::uint64_t kOnes = 0x0101010101010101ULL;
  constexpr std::uint64_t kHighs = 0x8080808080808080ULL;
  // Nonzero exactly when some byte of v is zero (the classic test, exact when asked
  // only whether any byte is).
  const auto anyZero = [](std::uint64_t v) { return ((v - kOnes) & ~v & kHighs) != 0; };
  std::size_t i = 0;
  for (; i + 8 <= text.size(); i += 8) {
    std::uint64_t v;
    std::memcpy(&v, text.data() + i, 8);
    if (anyZero(v) || (orSlash && anyZero(v ^ (kOnes * '/')))) return true;
  }
  for (; i < text.size(); ++i) {
    if (text[i] == '\0' || (orSlash && text[i] == '/')) return true;
  }
  return false;
}

bool isComponentPart(std::string_view part) noexcept {
  return !part.empty() && part != "." && part != ".." && !holdsNul<false>(part);
}

}  // namespace

bool isComponent(std::string_view name) noexcept {
  return !name.empty() && name != "." && name != ".." && !holdsNul<true>(name);
}

bool isRelativePath(std::string_view path) noexcept {
  std::size_t start = 0;
  for (;;) {
    const std::size_t slash = path.find('/', start);
    if (!isComponentPart(path.substr(start, slash == std::string_view::npos ? std::string_view::npos : slash - start))) {
      return false;
    }
    if (slash == std::string_view::npos) return true;
    start = slash + 1;
  }
}

std::vector<std::string_view> components(std::string_view relativePath) {
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  for (;;) {
    const std::size_t slash = relativePath.find('/', start);
    const std::string_view part =
        relativePath.substr(start, slash == std::string_view::npos ? std::string_view::npos : slash - start);
    if (!isComponentPart(part)) throw Error::file(FileErrorKind::writeInvalidFileName, relativePath);
    parts.push_back(part);
    if (slash == std::string_view::npos) return parts;
    start = slash + 1;
  }
}

Entry examine(const std::string& path) {
  Entry entry;
  const int error = fs::entryFactsErrno(path, entry.facts);
  if (error == ENOENT) return entry;
  if (error != 0) {
    entry.state = EntryState::failed;
    entry.error = error;
  } else if (S_ISLNK(entry.facts.st_mode)) {
    entry.state = EntryState::symbolicLink;
  } else {
    entry.state = S_ISDIR(entry.facts.st_mode) ? EntryState::presentDirectory : EntryState::present;
  }
  return entry;
}

void requireAcceptable(EntryState state, int error, std::string_view path) {
  switch (state) {
    case EntryState::symbolicLink: throw Error::file(FileErrorKind::writeInvalidFileName, path);
    case EntryState::failed: throw Error::posix(error, path);
    case EntryState::present:
    case EntryState::presentDirectory:
    case EntryState::missing: return;
  }
}

std::string resolveBelow(std::string_view relativePath, std::string_view root) {
  components(relativePath);  // a malformed path fails before the root is examined
  return resolveBelowResolved(relativePath, fs::resolveLinks(fs::absolutePath(root)));
}

std::string resolveBelowResolved(std::string_view relativePath, std::string resolvedRoot) {
  const auto parts = components(relativePath);
  std::string path = std::move(resolvedRoot);
  for (const auto part : parts) {
    if (path.back() != '/') path.push_back('/');
    path.append(part);
    const Entry entry = examine(path);
    requireAcceptable(entry.state, entry.error, path);
  }
  return path;
}

}  // namespace stowpad::safe_path
