// Library: the handle of one library folder: its root, its records (`items`, in
// library order), whether it keeps the named-box layout, and the search cache.
// Reads and writes library.json; finds the default library and remembers a chosen one.
// Not synchronised: use an instance from one thread at a time (only the search cache
// is safe for concurrent use). Movable, not copyable: hold it where it is shared.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "stowpad/capture.hpp"
#include "stowpad/memory_cache.hpp"

namespace stowpad {

// Extracted text of searched files, keyed by file location.
using FileSearchCache = MemoryCache<std::string>;

class Library {
 public:
  static constexpr std::size_t kFileSearchCacheCostLimit = 8'388'608;  // 8 MiB
  static constexpr std::size_t kFileSearchCacheCountLimit = 256;
  // library.json larger than this is refused rather than read.
  static constexpr std::uint64_t kMaxLibraryFileSize = 2ULL << 30;

  static constexpr std::string_view kLibraryFileName = "library.json";
  static constexpr std::string_view kOriginalsFolderName = "Originals";
  static constexpr std::string_view kBoxLayoutMarkerName = ".box-layout";
  static constexpr std::string_view kLocationFileName = "location.json";

  enum class Opening { createIfMissing, requireExisting };

  // --- Locations (none of them creates the library folder) ---
  // "Stowpad" in the user's data folder (${XDG_DATA_HOME:-$HOME/.local/share}).
  static std::string settingsRoot();
  // ~/Documents/Stowpad/Box ("Stowpad Preview" in preview builds), from the user's
  // password entry, else $HOME.
  static std::string documentsRoot();
  // The location file's path when it holds a JSON string; else the settings folder
  // when it holds library.json; else documentsRoot().
  static std::string defaultRoot();
  // Remembers `root` in the location file (atomically), creating the settings folder.
  static void selectRoot(const std::string& root);

  // --- Opening (throws; no Library on failure) ---
  // Opens `root`; with createIfMissing a missing library.json is fine and the root and
  // its "Originals" folder are created; with requireExisting library.json must be valid.
  explicit Library(const std::string& root, Opening opening = Opening::createIfMissing);
  static Library readExisting(const std::string& root);
  // Like readExisting, and every record's stored file must exist and be readable.
  static Library openExisting(const std::string& root);

  Library(Library&&) noexcept;
  Library& operator=(Library&&) noexcept;
  ~Library();

  const std::string& root() const noexcept { return root_; }
  std::vector<Capture>& items() noexcept { return items_; }
  const std::vector<Capture>& items() const noexcept { return items_; }
  bool namedBoxes() const noexcept { return namedBoxes_; }
  void setNamedBoxes(bool value) noexcept { namedBoxes_ = value; }
  FileSearchCache& fileSearchCache() noexcept { return *fileSearchCache_; }

  // Re-reads library.json and replaces items; on failure items stay as they were.
  void reload();
  // Writes items to library.json atomically (or, with named boxes, through the
  // named-box save). On failure items and the file on disk stay as they were.
  void save();
  // The folder `name` (one or more components) inside the root, created if missing.
  std::string managedDirectory(std::string_view name);

  // The checked location of a record's stored file inside this library.
  std::string checkedOwnedURL(const Capture& capture) const;
  // The stored location of a record's file as text, without checks (for display):
  // the root joined with the path of the first item with the same id, or of `capture`.
  std::string url(const Capture& capture) const;
  // A record's stored-file path relative to the root: `storagePath`, else "Originals/" + `file`.
  static std::string relativePath(const Capture& capture);

 private:
  void saveFlat();
  void saveNamedBoxes();

  std::string root_;
  std::vector<Capture> items_;
  bool namedBoxes_ = false;
  std::unique_ptr<FileSearchCache> fileSearchCache_;
};

}  // namespace stowpad
