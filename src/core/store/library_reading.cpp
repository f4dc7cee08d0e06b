/*
 * Helpers for loading a library: they read its file, word failures for the user and check what the
 * records claim. Ids are checked in two steps: each becomes a pair of integers, then the collected
 * pairs are searched for a repeat.
 */
#include "core/store/library_reading.hpp"

#include <algorithm>
#include <array>
#include <cstring>

#include <fmt/format.h>

#include "stowpad/platform/file_system.hpp"
#include "stowpad/platform/safe_path.hpp"
#include "stowpad/store/library.hpp"
#include "stowpad/store/library_path.hpp"

namespace stowpad::library_reading {

// Only the marker's presence counts; its content isn't read.
bool hasBoxLayoutMarker(const std::string& absoluteRoot) {
  return fs::entryFacts(LibraryPath::child(Library::kBoxLayoutMarkerName, absoluteRoot)).has_value();
}

fs::FileBuffer readLibraryFile(const std::string& path, fs::SpareMapping* spare, fs::HeldFile* held) {
  try {
    return fs::readFile(path, Library::kMaxLibraryFileSize, spare, held);
  } catch (const Error& error) {
    // A missing file keeps its error kind, so callers can still test for it; only the message
    // changes.
    if (!error.is(FileErrorKind::readNoSuchFile)) throw;
    throw Error(ErrorDomain::file, static_cast<std::int64_t>(FileErrorKind::readNoSuchFile),
                fmt::format("The file \"{}\" couldn't be opened because there is no such file.",
                            Library::kLibraryFileName));
  }
}

// Errors from other domains pass through unchanged, without the path.
Error decodingError(const Error& error, std::string_view path) {
  if (error.domain() != ErrorDomain::json) return error;
  return Error::json(fmt::format("The file \"{}\" couldn't be read because it isn't in the correct format ({}).", path,
                                 error.description()));
}

// The halves use the machine's byte order, so sorted keys need not follow the ids' text order.
std::pair<std::uint64_t, std::uint64_t> idKey(const Uuid& id) noexcept {
  std::uint64_t high;
  std::uint64_t low;
  std::memcpy(&high, id.bytes().data(), 8);
  std::memcpy(&low, id.bytes().data() + 8, 8);
  return {high, low};
}

// Reorders the caller's vector: (5,1), (2,9), (5,1) becomes (2,9), (5,1), (5,1), which puts equal
// keys side by side.
void requireUniqueIds(std::vector<std::pair<std::uint64_t, std::uint64_t>>& ids, std::string_view path) {
  std::sort(ids.begin(), ids.end());
  const auto duplicate = std::adjacent_find(ids.begin(), ids.end());
  if (duplicate == ids.end()) return;
  std::array<std::uint8_t, 16> bytes;
  // Mirrors the copies in idKey, so the original bytes return on any byte order.
  std::memcpy(bytes.data(), &duplicate->first, 8);
  std::memcpy(bytes.data() + 8, &duplicate->second, 8);
  throw Error(ErrorDomain::file, static_cast<std::int64_t>(FileErrorKind::readCorruptFile),
              fmt::format("The file \"{}\" couldn't be opened because two materials share the id {}.", path,
                          Uuid(bytes).string()));
}

void checkStoredPath(OwnedPathChecker& checker, std::string_view file, const std::optional<std::string_view>& storagePath) {
  // Checked even when a storage path is used instead of the name below.
  if (!safe_path::isComponent(file)) throw Error::file(FileErrorKind::writeInvalidFileName, file);
  if (storagePath) checker.check(*storagePath);
  else checker.check(Library::kOriginalsFolderName, file);
}

}  // namespace stowpad::library_reading
