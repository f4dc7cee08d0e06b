/*
 * Both loaders cap library.json at the same size and pass their failures through openingError, so
 * reading and mapping report a missing file alike. Ids travel as the pairs idKey makes:
 * requireUniqueIds sorts them, looks for equal neighbours and turns the first repeated pair back
 * into a Uuid for its message. The stored-path checks come in two strengths, one that goes to an
 * OwnedPathChecker and one that looks at the names alone. Nothing is kept between calls, and
 * failures leave as thrown Errors.
 */
#include "core/store/reading/library_reading.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>

#include <fmt/format.h>

#include "stowpad/platform/file_system.hpp"
#include "stowpad/platform/safe_path.hpp"
#include "core/store/library_internals.hpp"
#include "stowpad/store/library.hpp"
#include "stowpad/store/library_path.hpp"

namespace stowpad::library_reading {

bool hasBoxLayoutMarker(const std::string& absoluteRoot) {
  return fs::entryFacts(LibraryPath::child(library_layout::kBoxLayoutMarkerName, absoluteRoot)).has_value();
}

namespace {

// A missing library.json is reported by its name alone.
Error openingError(const Error& error) {
  // Only this kind is reworded; every other error keeps its own kind and text.
  if (!error.is(FileErrorKind::readNoSuchFile)) return error;
  return Error::fileDescribed(FileErrorKind::readNoSuchFile,
               fmt::format("The file \"{}\" couldn't be opened because there is no such file.",
                           library_layout::kLibraryFileName));
}

}  // namespace

fs::FileBuffer readLibraryFile(const std::string& path, fs::SpareMapping* spare, fs::HeldFile* held) {
  try {
    return fs::readFile(path, library_limits::kMaxLibraryFileSize, spare, held);
  } catch (const Error& error) {
    throw openingError(error);
  }
}

fs::MappedFile mapLibraryFile(const std::string& path) {
  try {
    return fs::MappedFile::map(path, library_limits::kMaxLibraryFileSize);
  } catch (const Error& error) {
    throw openingError(error);
  }
}

Error decodingError(const Error& error, std::string_view path) {
  if (error.domain() != ErrorDomain::json) return error;
  return Error::json(fmt::format("The file \"{}\" couldn't be read because it isn't in the correct format ({}).", path,
                                 error.description()));
}

// The bytes are copied as they lie in memory, so copying the halves back, as requireUniqueIds
// does, restores the id exactly.
std::pair<std::uint64_t, std::uint64_t> idKey(const Uuid& id) noexcept {
  std::uint64_t high;
  std::uint64_t low;
  std::memcpy(&high, id.bytes().data(), 8);
  std::memcpy(&low, id.bytes().data() + 8, 8);
  return {high, low};
}

namespace {

// Sorts ids by bucketing them on the top bits of their first half, then sorting each
// bucket: ids are random in practice, so a bucket holds one or two and the whole is
// linear (at 100k records a quarter of std::sort's time); ids crafted to share a
// bucket still sort in O(n log n).
void sortIds(std::vector<std::pair<std::uint64_t, std::uint64_t>>& ids) {
  using Id = std::pair<std::uint64_t, std::uint64_t>;
  // 1,000 ids give 10 bits, so 1,024 buckets and a shift of 54; 100,000 would give 17 and are held
  // to 16. The lower bound matters for an empty list: 0 bits would mean a shift by 64, which is
  // undefined.
  const unsigned bits = std::clamp(static_cast<unsigned>(std::bit_width(ids.size())), 1u, 16u);
  const unsigned shift = 64 - bits;
  std::vector<std::uint32_t> starts((std::size_t{1} << bits) + 1, 0);
  // Each count goes one slot late, so the running sum turns it into bounds: counts 2, 0, 1 become
  // starts 0, 2, 2, 3, and bucket b spans starts[b] to starts[b + 1].
  for (const Id& id : ids) ++starts[(id.first >> shift) + 1];
  for (std::size_t i = 1; i < starts.size(); ++i) starts[i] += starts[i - 1];
  std::vector<Id> sorted(ids.size());
  // A separate copy moves forward as ids are placed; the bounds in starts are still needed below.
  std::vector<std::uint32_t> next(starts.begin(), starts.end() - 1);
  for (const Id& id : ids) sorted[next[id.first >> shift]++] = id;
  for (std::size_t bucket = 0; bucket + 1 < starts.size(); ++bucket) {
    // The buckets already stand in order of their top bits, so sorting within each one orders the
    // whole list.
    if (starts[bucket + 1] - starts[bucket] > 1) std::sort(sorted.begin() + starts[bucket], sorted.begin() + starts[bucket + 1]);
  }
  ids = std::move(sorted);
}

}  // namespace

void requireUniqueIds(std::vector<std::pair<std::uint64_t, std::uint64_t>>& ids, std::string_view path) {
  sortIds(ids);
  const auto duplicate = std::adjacent_find(ids.begin(), ids.end());
  if (duplicate == ids.end()) return;
  std::array<std::uint8_t, 16> bytes;
  std::memcpy(bytes.data(), &duplicate->first, 8);
  std::memcpy(bytes.data() + 8, &duplicate->second, 8);
  throw Error::fileDescribed(FileErrorKind::readCorruptFile,
              fmt::format("The file \"{}\" couldn't be opened because two materials share the id {}.", path,
                          Uuid(bytes).string()));
}

void checkStoredPath(OwnedPathChecker& checker, std::string_view file, bool fileIsSafe,
                     const std::optional<std::string_view>& storagePath) {
  // The name is refused even when a storage path is given and the name plays no part in the
  // location.
  if (!fileIsSafe) throw Error::file(FileErrorKind::writeInvalidFileName, file);
  if (storagePath) checker.check(*storagePath);
  else checker.checkComponent(library_layout::kOriginalsFolderName, file);
}

void checkStoredPathNames(std::string_view file, const std::optional<std::string_view>& storagePath) {
  if (!safe_path::isComponent(file)) throw Error::file(FileErrorKind::writeInvalidFileName, file);
  if (storagePath && !safe_path::isRelativePath(*storagePath)) {
    throw Error::file(FileErrorKind::writeInvalidFileName, *storagePath);
  }
}

void checkStoredPath(OwnedPathChecker& checker, std::string_view file, const std::optional<std::string_view>& storagePath) {
  checkStoredPath(checker, file, safe_path::isComponent(file), storagePath);
}

}  // namespace stowpad::library_reading
