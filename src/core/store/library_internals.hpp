// What the store's own units (and the store's tests) reach of Library beyond its
// public interface: the name rules the store applies, the settings locations, and
// the private members that one part of the store or a test drives directly.
// Store-internal; each call carries the contract of the member it forwards to.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "stowpad/store/library.hpp"

namespace stowpad {

namespace library_names {
// Free text as one safe file or folder name: "/" and ":" become "-", control and
// format characters a space, at most 80 characters and 255 bytes of UTF-8 (cut on
// character boundaries), trimmed; "Box" when that leaves "", "." or ".."
// (library_ingest.cpp).
std::string safeComponent(std::string_view text);
// A collection name trimmed and cut to 100 characters; nothing when blank
// (library_collections.cpp).
std::optional<std::string> normalizedCollectionName(const std::optional<std::string>& name);
// A record's export name: "/" and ":" become "-", line breaks a space, at most 120
// characters and 255 bytes of UTF-8 (cut on character boundaries), trimmed
// ("Capture" when that leaves "", "." or ".."), with the stored file's extension
// added when the name has none. A name containing NUL is kept as it is and refused
// when copied (file error 514) (library_export.cpp).
std::string exportName(const Capture& capture);
// The record of a new text note: named by the first 48 characters of `text`, stored
// as a fresh UUID + ".txt", its category told by the text, dated `date` or now
// (library_ingest.cpp).
Capture noteCapture(std::string_view text, std::optional<Uuid> recordID, std::optional<double> offset,
                    CaptureSource source, std::optional<CaptureOrigin> origin, std::optional<Timestamp> date);
// The record of a file or folder at `path` about to be copied in, stored as a fresh
// UUID + "." + its extension (library_ingest.cpp).
Capture fileCapture(const std::string& path, std::string_view kind, std::optional<Uuid> recordID,
                    std::optional<double> offset, Timestamp date, CaptureSource source,
                    std::optional<CaptureCategory> category, std::optional<CaptureOrigin> origin);
}  // namespace library_names

// Steps of adding a file or folder that Library and LibraryAppender share (library_ingest.cpp).
namespace library_ingest {
// Refuses (ApplicationErrorCode::sourceOverlapsLibrary) a folder `source` that holds
// the library at `root` or lies inside it, by path or by device and inode.
void requireOutsideLibrary(const std::string& source, const std::string& root);
// Copies `source` (its own link followed) to `destination`, which must not exist: in a
// staging folder beside it, flushed, then moved to its name without replacing
// anything. On failure nothing of the copy is left; an occupied destination fails
// with file error 516. The destination's folder is not flushed.
void copyInto(const std::string& source, const std::string& file, const std::string& destination);
}  // namespace library_ingest

namespace library_locations {
// "Stowpad" in the user's data folder (${XDG_DATA_HOME:-$HOME/.local/share}).
std::string settingsRoot();
// ~/Documents/Stowpad/Box ("Stowpad Preview" in preview builds), from the user's
// password entry, else $HOME.
std::string documentsRoot();
}  // namespace library_locations

// Sizes the store keeps to.
namespace library_limits {
// The extracted texts the search cache keeps: bytes read, and entries.
inline constexpr std::size_t kFileSearchCacheCostLimit = 8'388'608;  // 8 MiB
inline constexpr std::size_t kFileSearchCacheCountLimit = 256;
// library.json larger than this is refused rather than read.
inline constexpr std::uint64_t kMaxLibraryFileSize = 2ULL << 30;
// A stored file larger than this is not searched.
inline constexpr std::size_t kMaxSearchedFileSize = 1'048'576;
}  // namespace library_limits

struct LibraryInternals {
  // The records, to change in place: nothing is remembered, checked or saved.
  static std::vector<Capture>& records(Library& library) noexcept { return library.items_; }
  static void setNamedBoxes(Library& library, bool value) noexcept { library.namedBoxes_ = value; }
  static FileSearchCache& fileSearchCache(const Library& library) noexcept { return *library.fileSearchCache_; }
  static std::string managedDirectory(Library& library, std::string_view name) {
    return library.managedDirectory(name);
  }
  static std::int64_t nextCollectionNumber(const Library& library, Timestamp on, const Calendar& calendar) {
    return library.nextCollectionNumber(on, calendar);
  }
  static void saveNamedBoxes(Library& library, const Calendar& calendar) { library.saveNamedBoxes(calendar); }
  static std::optional<std::string> searchableFileText(const Library& library, const Capture& capture) {
    return library.searchableFileText(capture);
  }
};

}  // namespace stowpad
