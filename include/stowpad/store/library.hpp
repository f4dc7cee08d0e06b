// Library: the handle of one library folder: its root, its records (`items`, in
// library order), whether it keeps the named-box layout, and the search cache.
// Reads and writes library.json; finds the default library and remembers a chosen one.
// Not synchronised: use an instance from one thread at a time (only the search cache
// is safe for concurrent use). Movable, not copyable: hold it where it is shared.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "stowpad/time/calendar.hpp"
#include "stowpad/model/capture.hpp"
#include "stowpad/model/capture_collection.hpp"
#include "stowpad/model/favorite_destination.hpp"
#include "stowpad/platform/application_error.hpp"
#include "stowpad/platform/error.hpp"
#include "stowpad/platform/memory_cache.hpp"
#include "stowpad/platform/staging_folder.hpp"
#include "stowpad/store/file_search_text.hpp"
#include "stowpad/store/library_lock.hpp"
#include "stowpad/store/library_layout.hpp"
#include "stowpad/store/library_opening_caches.hpp"

namespace stowpad {

class FileMatchMemo;

// Extracted text of searched files, keyed by file location; the cost of an entry is
// the number of bytes read from the file.
using FileSearchCache = MemoryCache<std::shared_ptr<const FileSearchText>>;

class EncodedRecords;
class FolderListingMemory;
class LibraryChange;

class Library {
 public:
  // How an opening treats the folder it is given; every opening takes the same path.
  enum class Opening {
    // A missing library.json is fine: the root and its "Originals" folder are created.
    create,
    // library.json must exist and be valid.
    existing,
    // As `existing`, and every record's stored file must exist and be readable.
    existingWithFiles,
    // As `create`, but the records' stored paths are checked only by the names and
    // paths library.json gives (the disk is not looked at), so that a damaged library
    // opens; a record whose stored item lies behind a link still fails
    // checkedOwnedURL, so nothing is ever reached through it. For LibraryCheck alone.
    // Every other opening resolves each stored path below the root as
    // checkedOwnedURL does, so a link or an entry that cannot be examined on the way
    // fails it. The choice holds for every later reload() of the object.
    createForCheck,
  };

  // --- Locations (none of them creates the library folder) ---
  // "Stowpad" in the user's data folder (${XDG_DATA_HOME:-$HOME/.local/share}).
  static std::string settingsRoot();
  // ~/Documents/Stowpad/Box ("Stowpad Preview" in preview builds), from the user's
  // password entry, else $HOME.
  static std::string documentsRoot();
  // The location file's path when it holds a JSON string; else the settings folder
  // ("Stowpad" in ${XDG_DATA_HOME:-$HOME/.local/share}) when it holds library.json;
  // else ~/Documents/Stowpad/Box ("Stowpad Preview" in preview builds), from the
  // user's password entry, else $HOME.
  static std::string defaultRoot();
  // Remembers `root` in the location file (atomically), creating the settings folder.
  static void selectRoot(const std::string& root);

  // --- Opening (throws; no Library on failure) ---
  // Opens `root` as `opening` says. A missing library.json (where one is required)
  // fails with readNoSuchFile described by the file's name alone ("The file
  // "library.json" couldn't be opened because there is no such file."); other
  // failures name the file's full path; a missing stored file (existingWithFiles)
  // fails with readNoSuchFile naming it.
  // `caches` (for processes that reopen one library again and again) may make the
  // opening cheaper, never different; it must outlive the call only.
  explicit Library(const std::string& root, Opening opening = Opening::create, LibraryOpeningCaches* caches = nullptr);
  // The readers' opening: Library(root, Opening::existing, caches) by its name.
  static Library readExisting(const std::string& root, LibraryOpeningCaches* caches = nullptr) {
    return Library(root, Opening::existing, caches);
  }
  // An `existing` opening as a shared, read-only library. With `caches`, the library
  // opened last through them is handed out again while it provably has not changed
  // since it was read (see LibraryOpeningCaches); any doubt means a full opening,
  // whose errors are thrown as it throws them.
  static std::shared_ptr<const Library> openShared(const std::string& root, LibraryOpeningCaches* caches);

  Library(Library&&) noexcept;
  Library& operator=(Library&&) noexcept;
  ~Library();

  const std::string& root() const noexcept { return root_; }
  // The records, in library order.
  const std::vector<Capture>& items() const noexcept { return items_; }
  // Replaces the records in memory, as they are: nothing is checked or saved until
  // the next save(). For code that builds a library's records elsewhere (a restore).
  void replaceItems(std::vector<Capture> records) noexcept { items_ = std::move(records); }
  bool namedBoxes() const noexcept { return namedBoxes_; }

  // Re-reads library.json and replaces items; on failure items stay as they were.
  void reload();
  // Writes items to library.json atomically (or, with named boxes, through the
  // named-box save). On failure items and the file on disk stay as they were.
  void save();

  // --- Writing (library_writing.cpp) ---
  // Takes the writer lock (LibraryLock) for a read–change–save: hold the result until
  // the change is saved. When library.json is not the one this object last read or
  // wrote (its device, inode, size or modification time differ), items and
  // namedBoxes are read again first, under the lock. Throws the lock's errors, or the
  // reload's (then no lock is held and items are as before).
  LibraryLock lockForWriting(std::chrono::milliseconds wait = LibraryLock::kDefaultWait);
  // Told of each clean-up step that failed after a save succeeded (an old copy that
  // could not be removed): the save stands, but the leftover doubles disk use until
  // it is cleared. Without a handler such failures pass unseen.
  using CleanupFailed = std::function<void(const Error& error)>;
  void setCleanupFailed(CleanupFailed handler) { cleanupFailed_ = std::move(handler); }

  // The checked location of a record's stored file inside this library.
  std::string checkedOwnedURL(const Capture& capture) const;
  // The stored location of a record's file as text, without checks (for display):
  // the root joined with the path of the first item with the same id, or of `capture`.
  std::string url(const Capture& capture) const;
  // A record's stored-file path relative to the root: `storagePath`, else "Originals/" + `file`.
  static std::string relativePath(const Capture& capture);

  // --- Ingest (library_ingest.cpp) ---
  // Writes a new material's stored file with `write` (given the destination, which
  // does not exist yet) and records it: appends `capture` to items and saves. On any
  // failure items are as before and what the writer made is removed; an occupied
  // destination fails with file error 516 and is left alone. Returns `capture`.
  Capture insert(const Capture& capture, const std::function<void(const std::string& destination)>& write);
  // A text note stored as UUID.txt; its name is the first 48 characters of the text.
  // `date` defaults to now.
  Capture addText(std::string_view text, std::optional<Uuid> recordID, std::optional<double> offset,
                  CaptureSource source, std::optional<CaptureOrigin> origin,
                  std::optional<Timestamp> date = std::nullopt);
  // A copy of a file or a whole folder, stored as UUID + "." + its extension. A link
  // given as `path` is followed; links below it are copied as links, never followed.
  // The copy is made in a staging folder (library_layout::kAddingStagingPrefix) beside the
  // destination, flushed to disk, and only then moved to its name without replacing
  // anything, so that an interrupted add never leaves a partial copy under a stored
  // file's name. A copy stopped by an interruption request (see interruption.hpp)
  // fails with EINTR and leaves nothing.
  // A folder that holds the library or lies inside it (by path, or by device and inode
  // of any ancestor) is refused with ApplicationErrorCode::sourceOverlapsLibrary
  // before anything is copied.
  Capture addFile(const std::string& path, std::string_view kind, std::optional<Uuid> recordID,
                  std::optional<double> offset, Timestamp date, CaptureSource source,
                  std::optional<CaptureCategory> category, std::optional<CaptureOrigin> origin);
  // One file or folder of addFiles.
  struct FileToAdd {
    std::string path;
    std::string kind;
    Timestamp date;
    CaptureSource source = CaptureSource::manual;
    std::optional<CaptureCategory> category;
    std::optional<CaptureOrigin> origin;
  };
  // Several files or folders added as one change (a drop of many), each copied and
  // recorded as addFile does it, in order. The copies are made in one staging folder,
  // flushed to disk together, then moved to their names without replacing anything,
  // and library.json is saved once. All are added or none: on any failure items are
  // as before and no copy is left. Every path is checked against the library (as
  // addFile checks it) before anything is copied.
  std::vector<Capture> addFiles(const std::vector<FileToAdd>& files);

  // --- Collections (library_collections.cpp) ---
  // The collections of items (see collections(from)).
  std::vector<CaptureCollection> collections() const;
  // Groups archived records by batch into collections, newest first (ties by id text);
  // a collection whose members are all trashed is left out.
  static std::vector<CaptureCollection> collections(const std::vector<Capture>& captures);
  // Archives the home materials that are not trashed (only those in `ids` when
  // given) into a new collection dated `now` and saves; returns its batch, or nothing
  // (with nothing saved) when no material qualified. On failure items are as before.
  std::optional<Uuid> archive(const std::optional<std::vector<Uuid>>& ids, Timestamp now, const Calendar& calendar,
                              std::string_view kind, const std::optional<std::string>& name);
  // Archives the home materials of days before today into one "daily" collection per
  // day, oldest day first, and saves when a collection was made (then true). On
  // failure items are as before.
  bool rollover(Timestamp now, const Calendar& calendar);
  // Returns a collection's members (except trashed ones) home and saves; on failure
  // items are as before.
  void restore(const Uuid& batch, Timestamp now);
  // Renames a collection and saves; on failure items are as before.
  void renameCollection(const Uuid& id, const std::optional<std::string>& name);
  // Marks or unmarks a collection as favorite and saves; on failure items are as before.
  void setCollectionFavorite(bool flag, const Uuid& id);

  // --- Favorites (library_favorites.cpp) ---
  // Sets `favorite` on the records in `ids` and saves; on failure items are as before.
  void setFavorite(bool flag, const std::set<Uuid>& ids);
  // Marks a material as favorite and places it; a new box is dated `now` in
  // `calendar` (the current time and calendar when not given). Throws
  // FavoritePlacementError cases before changing anything, or the save's error
  // after putting items back.
  void favoriteMaterial(const Uuid& id, const FavoriteDestination& destination);
  void favoriteMaterial(const Uuid& id, const FavoriteDestination& destination, Timestamp now,
                        const Calendar& calendar);

  // --- Named boxes (library_named_boxes.cpp) ---
  // Switches to the named-box layout (or re-runs its save): saves, then writes the
  // marker ".box-layout"; on failure namedBoxes is off again.
  void enableNamedBoxes();
  // With named boxes, save() moves stored files to their box folders and writes
  // library.json; old files are removed only after library.json is written, and on
  // failure items are as before and the files that save created are removed.
  // The calendar that box folder names follow from now on (by default the current
  // zone, looked up at each save).
  void setCalendar(const Calendar& calendar) { calendar_ = calendar; }
  // The box folder of a record: the home box folder, or date_label_number_batch-prefix for an
  // archived record with a batch; the date is the day in the current time zone.
  static std::string folder(const Capture& capture);
  static std::string folder(const Capture& capture, const Calendar& calendar);
  // The record's path in the named-box layout: folder/idprefix_leaf.
  static std::string namedBoxPath(const Capture& capture, const Calendar& calendar);

  // --- Trash, deletion and export (library_trash.cpp, library_export.cpp) ---
  // The selected records are those of items whose id is in `ids`, in library order. A
  // stored file leaves the library only when no remaining record names the same
  // `file` and none resolves to the same location.
  // Moves a folder into the system trash and returns where the folder now is.
  using SystemTrash = std::function<std::string(const std::string& folder)>;
  // Told after each stored item a long operation copied or moved, with its size.
  using ItemDone = std::function<void(std::uint64_t bytes)>;
  // Told of each staging folder that an interrupted earlier run of the same operation
  // left beside the destination, once it was removed (or failed to be).
  using LeftoverFound = fs::StagingFolder::StaleFound;

  // Sets `trashed` on the selected records and saves (also when none matched). On
  // failure items are as before and the save's error propagates.
  void setTrashed(bool flag, const std::set<Uuid>& ids);
  // Moves the selected records' files (and identical "Recordings/" twins of
  // "Capture-" materials) with a "materials.json" of the records into a new folder
  // "Stowpad-" + UUID in the root, hands that folder to `trash`, then drops the records
  // and saves. Returns the number of selected records (0: nothing is done). Errors
  // before the first move leave everything untouched. A later failure puts items
  // back, moves the files back (from wherever `trash` put the folder), removes the
  // folder and throws that failure; when a file cannot be moved back, the folder stays
  // and ApplicationErrorCode::trashIncomplete names it.
  std::size_t moveToSystemTrash(const std::set<Uuid>& ids, const SystemTrash& trash, const ItemDone& moved = {});
  // Moves the selected records' files into ".Deleting-" + UUID in the root, drops the
  // records, saves, then removes that folder. Returns the number of selected records.
  // When a move or the save fails, items are put back and the files moved back newest
  // first; the first move back that fails stops that and is thrown (the folder stays).
  // When only the final removal fails, the records stay removed and its error is thrown.
  std::size_t deletePermanently(const std::set<Uuid>& ids);
  // Copies the selected records' stored items into the existing folder `to` under
  // their export names, adding " (2)", " (3)", ... before the extension while a name is
  // taken (a dangling link counts as taken); never writes through a link or over an
  // entry. Each copy is made in a hidden library_layout::kExportFolderPrefix + UUID folder in `to` and
  // gets its final name only once complete and flushed to disk, so that a killed
  // export never leaves a partial copy under a readable name; such folders of killed
  // exports are removed first (and handed to `leftovers`). Returns the number of
  // copies (0, with nothing done, when no record is selected). destinationInsideLibrary when
  // `to` is the root or inside it (by path or by device and inode), before anything
  // is written; otherwise the first failure is thrown, copies already made stay, and
  // the unfinished one goes. Changes neither items nor the library folder.
  std::size_t exportMaterials(const std::set<Uuid>& ids, const std::string& to, const ItemDone& copied = {},
                              const LeftoverFound& leftovers = {}) const;
  // --- Material search (library_search.cpp) ---
  // The materials of `in`, in order, whose name or searchable text contains the
  // trimmed query, ignoring case under the current locale; all of `in` when the query
  // is blank. Never fails: a file that cannot be read is not searched.
  std::vector<Capture> searchMaterials(std::string_view query, const std::vector<Capture>& in) const;
  // --- Relocation (library_relocation.cpp) ---
  // Throws ApplicationErrorCode::destinationInsideLibrary when `destination` is the library folder `root` or lies
  // inside it: by standardized path with links resolved, and by device and inode of
  // each existing ancestor (a bind mount or another spelling of the root).
  static void requireDestinationOutside(const std::string& destination, const std::string& root);
  // Copies the whole library folder to `to` (which must not exist; missing parents are
  // created) through library_layout::kMigrationFolderPrefix + UUID beside it, proves that the copy has
  // the same records and stored items byte for byte, moves it into place and returns
  // it opened. ApplicationErrorCode::destinationInsideLibrary when `to` is the root or
  // inside it (by path or by device and inode), destinationExists when something
  // exists at `to`, copyIncomplete when the copy differs.
  // Nothing remains of the staging folder after a failure, and this library is never
  // changed; only when the final opening fails does the complete copy stay at `to`.
  // Migration folders that killed copies left beside `to` are removed before the copy
  // starts (and handed to `leftovers`); one a running copy holds stays.
  Library copyLibrary(const std::string& to, const ItemDone& copied = {}, const LeftoverFound& leftovers = {}) const;

 private:
  friend struct LibraryInternals;

  // The one pattern of every mutator: `change` changes items through the
  // LibraryChange it is given, then they are saved; when the change or the save
  // fails, the change is undone and the error propagates.
  void changeAndSave(const std::function<void(LibraryChange& change)>& change);
  // archive() without the save, as one step of a larger change.
  std::optional<Uuid> archiveRecords(LibraryChange& change, const std::optional<std::vector<Uuid>>& ids, Timestamp now,
                                     const Calendar& calendar, std::string_view kind,
                                     const std::optional<std::string>& name);
  // One more than the largest number of the collections on the calendar day of `on`
  // (1 when there are none); stays at the largest value rather than overflowing.
  std::int64_t nextCollectionNumber(Timestamp on, const Calendar& calendar) const;
  // The folder `name` (one or more components) inside the root, created if missing.
  std::string managedDirectory(std::string_view name);
  // The named-box save, with box folders dated in `calendar` (library_named_boxes.cpp).
  void saveNamedBoxes(const Calendar& calendar);
  // The text a material is searched by besides its name when it has no `text`: a
  // "text" material's stored file, or a "file" material's with a plain-text
  // extension, read (at most 1 MiB) once per file version through the search cache.
  // Absent when not eligible, unreadable, too large or not decodable.
  std::optional<std::string> searchableFileText(const Capture& capture) const;

  // How the stored paths of the records are checked when read (see Opening).
  enum class StoredPaths { checked, namesOnly };

  void saveFlat();
  void reload(LibraryOpeningCaches* caches);
  void requireStoredFiles() const;

  // What identifies one version of library.json: replacing the file always changes it.
  struct FileIdentity {
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    std::int64_t size = 0;
    std::int64_t modifiedSeconds = 0;
    std::int64_t modifiedNanoseconds = 0;
    bool operator==(const FileIdentity&) const = default;
  };
  // Nothing when library.json does not exist.
  std::optional<FileIdentity> libraryFileIdentity() const;

  std::string root_;
  std::vector<Capture> items_;
  bool namedBoxes_ = false;
  StoredPaths storedPaths_ = StoredPaths::checked;
  std::optional<Calendar> calendar_;
  std::unique_ptr<FileSearchCache> fileSearchCache_;
  // Answers of earlier material searches for cached file texts (thread-safe).
  std::unique_ptr<FileMatchMemo> fileMatches_;
  // The library.json this object last read or wrote.
  std::optional<FileIdentity> fileIdentity_;
  CleanupFailed cleanupFailed_;
  // The bytes of each record as last read or written: a save encodes only the
  // records that changed. Libraries opened for writing keep the bytes they read.
  std::unique_ptr<EncodedRecords> encoded_;
  bool keepsReadBytes_ = false;
  // New stored files (and their folders) not flushed to disk yet: the next write of
  // library.json flushes them first, in the same disk flush as itself.
  std::vector<std::string> unflushed_;
  // Listings of box folders, used again by the next named-box save while their
  // folders provably have not changed.
  std::unique_ptr<FolderListingMemory> listings_;
};

}  // namespace stowpad
