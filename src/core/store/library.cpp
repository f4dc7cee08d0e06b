// Library: opening, reloading and saving library.json, and the paths of stored files.
#include "stowpad/store/library.hpp"

#include <sys/stat.h>

#include <cerrno>
#include <new>
#include <utility>

#include <fmt/format.h>

#include "core/model/capture_coding.hpp"
#include "core/store/library_internals.hpp"
#include "core/store/writing/encoded_records.hpp"
#include "core/store/writing/library_change.hpp"
#include "core/store/reading/library_reading.hpp"
#include "stowpad/platform/file_system.hpp"
#include "core/store/search/file_match_memo.hpp"
#include "core/store/reading/library_opening_state.hpp"
#include "core/store/reading/owned_path_checker.hpp"
#include "stowpad/platform/error.hpp"
#include "stowpad/store/library_path.hpp"
#include "stowpad/platform/safe_path.hpp"

namespace stowpad {

namespace {

// Opens, reloads and saves library.json under one root folder and turns records into paths of
// stored files. A reload reads, decodes and checks the file in local variables and replaces items_
// and fileIdentity_ last, so a file that fails any of these steps leaves the records in memory as
// they were. encoded_ links reading to saving: a reload hands it the bytes read or empties it, and
// a flat save commits to it once the file is written. Edits made through changeAndSave run inside
// a LibraryChange that is committed after the save has returned.
void requireSafeFileName(const Capture& capture) {
  if (!safe_path::isComponent(capture.file)) throw Error::file(FileErrorKind::writeInvalidFileName, capture.file);
}

// Decodes library.json (read from `path`). Without `ends` the input behind the cursor
// is handed back as it goes: the records and the raw file are then never both whole in
// memory. With `ends` the input stays whole and `ends` receives the offset just past
// each element.
std::vector<Capture> decodeLibraryFile(fs::FileBuffer& buffer, const std::string& path, std::vector<std::size_t>* ends) {
  std::vector<Capture> captures;
  // A generous guess of the count; untouched capacity costs no memory.
  captures.reserve(buffer.size() / 160 + 1);
  // Called after the reserve and before the first record is written, so the advice covers the
  // whole reserved block. A 16,000,000-byte file reserves 100,001 records; the added one keeps the
  // capacity above zero for tiny files.
  fs::adviseLargePages(captures.data(), captures.capacity() * sizeof(Capture));
  try {
    JsonReader reader(buffer.view());
    if (ends != nullptr) {
      ends->reserve(captures.capacity());
      readCaptureArray(reader, captures, [&](std::size_t offset) { ends->push_back(offset); });
    } else {
      // Input before `offset` is given up here, so nothing may look back into the buffer past this
      // point; a caller that needs the bytes later must pass `ends`.
      readCaptureArray(reader, captures, [&](std::size_t offset) { buffer.release(offset); });
    }
    reader.finish();
  } catch (const std::bad_alloc&) {
    // captures is declared outside the try so that the message can tell how many records were
    // decoded before memory ran out.
    throw Error(ErrorDomain::posix, ENOMEM,
                fmt::format("Not enough memory to read library.json ({} bytes): it ran out after {} records.",
                            buffer.size(), captures.size()));
  } catch (const Error& error) {
    throw library_reading::decodingError(error, path);
  }
  return captures;
}

}  // namespace

// `opening` settles three things: whether stored paths are checked or just their names
// (createForCheck), whether the bytes read are kept for the next save (both create openings), and
// whether library.json may be absent.
Library::Library(const std::string& root, Opening opening, LibraryOpeningCaches* caches)
    : root_(fs::absolutePath(root)),
      storedPaths_(opening == Opening::createForCheck ? StoredPaths::namesOnly : StoredPaths::checked),
      fileSearchCache_(std::make_unique<FileSearchCache>(library_limits::kFileSearchCacheCostLimit, library_limits::kFileSearchCacheCountLimit)),
      fileMatches_(std::make_unique<FileMatchMemo>()),
      encoded_(std::make_unique<EncodedRecords>()),
      keepsReadBytes_(opening == Opening::create || opening == Opening::createForCheck),
      listings_(std::make_unique<FolderListingMemory>()) {
  // Set ahead of the switch, whose cases return; save() chooses the layout to write by this flag.
  namedBoxes_ = library_reading::hasBoxLayoutMarker(root_);
  const std::string libraryFile = LibraryPath::child(library_layout::kLibraryFileName, root_);
  switch (opening) {
    case Opening::existing:
      reload(caches);
      return;
    case Opening::existingWithFiles:
      reload(caches);
      requireStoredFiles();
      return;
    case Opening::create:
    case Opening::createForCheck:
      // A missing library.json is accepted here and leaves the library without records, while the
      // existing openings reload regardless. The Originals folder is made after the reload, so a
      // reload that throws does not get as far as creating it.
      if (fs::entryFacts(libraryFile)) reload(caches);
      managedDirectory(library_layout::kOriginalsFolderName);
      return;
  }
}

// Moving empties the unique_ptr members such as encoded_, so a moved-from Library may only be
// assigned to or destroyed.
Library::Library(Library&&) noexcept = default;
Library& Library::operator=(Library&&) noexcept = default;
Library::~Library() = default;

// Trashed and archived records are checked too. stat follows symbolic links, so a link counts as
// what it points to, and the first path that is missing, unreadable or of another type ends the
// opening.
void Library::requireStoredFiles() const {
  for (const Capture& capture : items_) {
    const std::string path = checkedOwnedURL(capture);
    struct stat facts {};
    // A stored material is a file, or a whole folder added as one.
    if (::stat(path.c_str(), &facts) != 0 || !(S_ISREG(facts.st_mode) || S_ISDIR(facts.st_mode)) ||
        ::access(path.c_str(), R_OK) != 0) {
      throw Error::file(FileErrorKind::readNoSuchFile, path);
    }
  }
}

void Library::reload() { reload(nullptr); }

// An exception from `change` or from save() skips commit(), so `undo` is destroyed uncommitted.
// The callback should edit records through change.record(i), as the callers in this class do.
void Library::changeAndSave(const std::function<void(LibraryChange& change)>& change) {
  LibraryChange undo(items_);
  change(undo);
  save();
  undo.commit();
}

void Library::reload(LibraryOpeningCaches* caches) {
  const std::string path = LibraryPath::child(library_layout::kLibraryFileName, root_);
  // Taken before reading: should the file be replaced in between, the identity is the
  // older one, and the next comparison errs towards reading again.
  std::optional<FileIdentity> identity = libraryFileIdentity();
  LibraryOpeningCaches::State* state = caches != nullptr ? &caches->state() : nullptr;
  std::unique_lock<std::mutex> spareLock;
  // Held until the reload ends, so reloads sharing these caches take turns with the spare buffer.
  // Being declared before `buffer`, the lock is released after `buffer` is destroyed.
  if (state != nullptr) spareLock = std::unique_lock(state->spareMutex);
  // A remembering opener (openShared) records what the opening relied on.
  RememberedLibrary::Observations* seen = state != nullptr && state->observing ? &*state->observing : nullptr;
  std::vector<Capture> captures;
  std::vector<std::size_t> ends;
  std::size_t fileBytes = 0;
  fs::FileBuffer buffer;
  try {
    buffer = library_reading::readLibraryFile(path, state != nullptr ? &state->spare : nullptr,
                                              seen != nullptr ? &seen->file : nullptr);
    // Noted now because the buffer may be emptied before the size is needed again, for clear() and
    // for the out-of-memory message.
    fileBytes = buffer.size();
    const std::string resolvedRoot = fs::resolveLinks(root_);
    OwnedPathChecker checker(resolvedRoot, state != nullptr ? &state->listing : nullptr);
    if (seen != nullptr) {
      seen->resolvedRoot = resolvedRoot;
      seen->libraryFile = path;
      checker.observeFolders(&seen->folders, seen->watch);
    }
    // A large library keeps most of its files in "Originals": list that folder while
    // the records are decoded.
    if (storedPaths_ == StoredPaths::checked) checker.prefetchListing(library_layout::kOriginalsFolderName, buffer.size());
    captures = decodeLibraryFile(buffer, path, keepsReadBytes_ ? &ends : nullptr);
    // Without kept bytes the raw file has served its purpose once decoded, so it is let go before
    // the checks below need memory.
    if (!keepsReadBytes_) buffer = fs::FileBuffer();
    library_reading::requireUniqueIds(captures.size(), [&](std::size_t i) -> const Uuid& { return captures[i].id; }, path);
    for (const Capture& capture : captures) {
      const auto storagePath =
          capture.storagePath ? std::optional<std::string_view>(*capture.storagePath) : std::nullopt;
      if (storedPaths_ == StoredPaths::checked) library_reading::checkStoredPath(checker, capture.file, storagePath);
      else library_reading::checkStoredPathNames(capture.file, storagePath);
    }
    // Asked after the loop, when the checker has been through every record's path.
    if (seen != nullptr) seen->agree = checker.observationsAgree();
  } catch (const std::bad_alloc&) {
    // Memory that runs out during decoding already arrives as an Error and passes by this handler.
    // An empty `captures` therefore points to the reading stage, and fileBytes is still 0 if the
    // read itself failed.
    throw Error(ErrorDomain::posix, ENOMEM,
                !captures.empty()
                    ? fmt::format("Not enough memory to open a library of {} records.", captures.size())
                    : fmt::format("Not enough memory to read library.json ({} bytes).", fileBytes));
  }
  // Done after the checks, so a rejected file does not replace the kept bytes that belong to the
  // current items_. adoptRead needs the whole buffer and the matching `ends`, which
  // decodeLibraryFile provides under the same flag.
  if (keepsReadBytes_) encoded_->adoptRead(std::move(buffer), ends);
  else encoded_->clear(fileBytes);
  items_ = std::move(captures);
  fileIdentity_ = identity;
}

// A calendar set on the library takes precedence over the system's current one in the named-box
// layout; the flat layout uses none.
void Library::save() {
  if (namedBoxes_) {
    saveNamedBoxes(calendar_ ? *calendar_ : Calendar::current());
    return;
  }
  saveFlat();
}

void Library::saveFlat() {
  const std::string path = LibraryPath::child(library_layout::kLibraryFileName, root_);
  try {
    encoded_->begin(items_);
    fs::writeFileAtomically(path, [&] { return encoded_->nextPart(); }, unflushed_);
  } catch (...) {
    encoded_->abandon();
    throw;
  }
  // These steps follow a successful write. After a failed one unflushed_ keeps its entries for the
  // next attempt, and fileIdentity_ still describes the earlier file.
  encoded_->commit();
  unflushed_.clear();
  // Taken after the write, unlike in reload(), so that the file just saved is the one later
  // comparisons know.
  fileIdentity_ = libraryFileIdentity();
}

std::string Library::managedDirectory(std::string_view name) {
  const std::string path = LibraryPath::child(name, root_);
  fs::createDirectories(path);
  return path;
}

// The file name is checked even when storagePath decides the path. url() builds its path without
// this check.
std::string Library::checkedOwnedURL(const Capture& capture) const {
  requireSafeFileName(capture);
  return LibraryPath::child(relativePath(capture), root_);
}

// A storagePath is taken whole, relative to the root; without one, the file "a.png" gives
// "Originals/a.png".
std::string Library::relativePath(const Capture& capture) {
  return capture.storagePath ? *capture.storagePath : fmt::format("Originals/{}", capture.file);
}

// The caller's record may be an outdated copy, so the path comes from the stored record with the
// same id, and from the argument if there is none. The search is linear in the number of records.
std::string Library::url(const Capture& capture) const {
  const Capture* stored = &capture;
  for (const Capture& item : items_) {
    if (item.id == capture.id) {
      stored = &item;
      break;
    }
  }
  return fs::join(root_, relativePath(*stored));
}

}  // namespace stowpad

namespace stowpad {

LibraryOpeningCaches::LibraryOpeningCaches(std::chrono::nanoseconds settled, std::size_t maxWatches)
    : state_(std::make_unique<State>(settled.count(), maxWatches)) {}
LibraryOpeningCaches::~LibraryOpeningCaches() = default;

}  // namespace stowpad
