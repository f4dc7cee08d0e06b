// The steps every opening of an existing library takes, shared by Library and
// LibraryIndex so that both accept and refuse exactly the same libraries, with the
// same errors in the same order: the box-layout marker, library.json's path, the
// file read whole, every record decoded, unique ids, then every record's stored path
// in library order. Store-internal; thread-safe.
#pragma once

#include <bit>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/platform/flat_index_table.hpp"
#include "core/store/reading/owned_path_checker.hpp"
#include "stowpad/platform/error.hpp"
#include "stowpad/platform/file_system.hpp"
#include "stowpad/platform/mapped_file.hpp"
#include "stowpad/platform/uuid.hpp"

namespace stowpad::library_reading {

// Above this size of library.json, its "Originals" folder is listed on another thread
// while the records are decoded (about three thousand records: below that, listing
// does not pay for a thread).
inline constexpr std::size_t kPrefetchListingAbove = 1u << 20;

// Whether the root holds the box-layout marker; its path is formed with the rules of
// LibraryPath::child, so a marker that is a link fails the opening.
bool hasBoxLayoutMarker(const std::string& absoluteRoot);

// Reads library.json (at `path`) whole. A missing file is reported by its name alone:
// that text is what the command line and the MCP server answer, and callers that know
// how the folder was chosen say which folder it was.
fs::FileBuffer readLibraryFile(const std::string& path, fs::SpareMapping* spare = nullptr,
                               fs::HeldFile* held = nullptr);
// The same, mapped rather than read (for one pass over the file and a few records).
fs::MappedFile mapLibraryFile(const std::string& path);

// A decoding failure of library.json (at `path`) as the opening reports it: JSON
// errors become the file's format error; anything else passes unchanged.
Error decodingError(const Error& error, std::string_view path);

// An id as two 64-bit halves (they compare in two instructions).
std::pair<std::uint64_t, std::uint64_t> idKey(const Uuid& id) noexcept;
// Two records with the same id: file error 259 naming library.json (at `path`) and the
// smallest such id. Sorting keeps the check O(n log n) whatever the ids are (a hash set
// can be driven into quadratic time by crafted ids). `ids` is reordered.
void requireUniqueIds(std::vector<std::pair<std::uint64_t, std::uint64_t>>& ids, std::string_view path);

// Whether the `count` ids that `idAt(i)` gives are surely distinct, found by entering
// them in a flat table of 8 bytes per id: far less memory and time than sorting them.
// False at the first equal pair, and when ids crowd one place of the table (ids crafted
// to do so): the caller then sorts, which also names the smallest duplicate.
template <typename IdAt>
bool idsSurelyDistinct(std::size_t count, IdAt idAt) {
  if (count >= FlatIndexTable::kMaxItem / 2) return false;
  FlatIndexTable table(count);
  for (std::size_t i = 0; i < count; ++i) {
    const std::pair<std::uint64_t, std::uint64_t> id = idKey(idAt(i));
    const auto answer = table.insert((id.first ^ id.second) * 0x9E3779B97F4A7C15ULL, static_cast<std::uint32_t>(i),
                                     [&](std::uint32_t other) { return idKey(idAt(other)) == id; });
    if (answer.outcome != FlatIndexTable::Outcome::inserted) return false;
  }
  return true;
}

// The duplicate-id check of an opening over `count` records whose ids `idAt(i)` gives.
template <typename IdAt>
void requireUniqueIds(std::size_t count, IdAt idAt, std::string_view path) {
  if (idsSurelyDistinct(count, idAt)) return;
  std::vector<std::pair<std::uint64_t, std::uint64_t>> ids;
  ids.reserve(count);
  for (std::size_t i = 0; i < count; ++i) ids.push_back(idKey(idAt(i)));
  requireUniqueIds(ids, path);
}

// Checks a record's stored path as checkedOwnedURL does: a safe file name, then the
// storage path (or "Originals/" + file) below the root.
void checkStoredPath(OwnedPathChecker& checker, std::string_view file, const std::optional<std::string_view>& storagePath);
// Checks only the names of a record's stored path, as library.json gives them: a safe
// file name, and a storage path made of safe components. The disk is not looked at.
void checkStoredPathNames(std::string_view file, const std::optional<std::string_view>& storagePath);
// The same as checkStoredPath when whether `file` is a safe name was found while it was decoded.
void checkStoredPath(OwnedPathChecker& checker, std::string_view file, bool fileIsSafe,
                     const std::optional<std::string_view>& storagePath);

}  // namespace stowpad::library_reading
