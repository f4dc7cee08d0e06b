/*
 * Keeps one Library in memory together with the stat facts of the library.json it was read from.
 * Readers get the records as last loaded; refresh() compares the file's present facts with the
 * kept ones and reloads on a difference. The changing methods hand a lambda to write(), which
 * holds the writer lock while it runs and then records the file's new facts, so that the box's own
 * save does not look like someone else's at the next refresh().
 */
#include "box_library.hpp"

#include <exception>

#include "stowpad/platform/file_system.hpp"
#include "stowpad/time/calendar.hpp"

namespace stowpad::box {
namespace {

// A file renamed over the old one has another inode even when size and time agree; an edit in
// place shows in the size or in the nanosecond time. Inode numbers are unique only within a
// device, hence st_dev.
bool sameVersion(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino && a.st_size == b.st_size &&
         a.st_mtim.tv_sec == b.st_mtim.tv_sec && a.st_mtim.tv_nsec == b.st_mtim.tv_nsec;
}

// items() returns a reference, so the empty case needs an object that outlives the call.
const std::vector<Capture> kNoItems;

}  // namespace

BoxLibrary::BoxLibrary(std::string root, Clock clock) : root_(fs::absolutePath(root)), clock_(std::move(clock)) {
  // Facts are taken before the read: a file replaced in between then differs from seen_, and the
  // next refresh() reads it. The other order could hide that replacement.
  seen_ = fileFacts();
  if (seen_) library_.emplace(Library(root_, Library::Opening::existing));
}

std::string BoxLibrary::libraryFile() const { return fs::join(root_, library_layout::kLibraryFileName); }

// The reference leads into library_, so callers must not hold it across refresh() or a change.
const std::vector<Capture>& BoxLibrary::items() const { return library_ ? library_->items() : kNoItems; }

std::optional<struct stat> BoxLibrary::fileFacts() const { return fs::entryFacts(libraryFile()); }

void BoxLibrary::remember() { seen_ = fileFacts(); }

bool BoxLibrary::refresh() {
  const std::optional<struct stat> now = fileFacts();
  if (!now && !seen_) return false;
  if (now && seen_ && sameVersion(*now, *seen_)) return false;
  if (!now) {
    // library.json went away: nothing is shown until it comes back.
    library_.reset();
    seen_.reset();
    return true;
  }
  // An exception from either branch skips the assignment to seen_, so the next refresh() tries
  // again.
  if (library_) {
    library_->reload();
  } else {
    library_.emplace(Library(root_, Library::Opening::existing));
  }
  seen_ = now;
  return true;
}

// Calls `change` before returning, so the lambdas may capture their caller's locals by reference.
// They also call now() under the lock, so time spent waiting for another writer is not lost from a
// record's date.
void BoxLibrary::write(const std::function<void(Library&)>& change) {
  if (!library_) {
    fs::createDirectories(root_);
    const LibraryLock lock = LibraryLock::acquire(root_);
    Library created(root_);
    // Works on a local Library, moved into library_ only after `change` returns; if it throws, the
    // box still has no library.
    change(created);
    library_.emplace(std::move(created));
    remember();
    return;
  }
  const LibraryLock lock = library_->lockForWriting();
  rollOver(*library_);
  // Records the facts before `change` as well: if that throws, the second remember() is skipped,
  // and these already cover a reread or rollover done under this lock.
  remember();
  change(*library_);
  remember();
}

// Saves when it rolls anything over; a failed save leaves the library as it was.
void BoxLibrary::rollOver(Library& library) { library.rollover(now(), Calendar::current()); }

void BoxLibrary::setFavorite(const Uuid& id, bool favorite) {
  write([&](Library& library) { library.setFavorite(favorite, {id}); });
}

// No set and an empty set differ: without `ids` the list stays nullopt, while an empty set passes
// on an empty list.
bool BoxLibrary::archive(const std::optional<std::set<Uuid>>& ids) {
  bool archived = false;
  write([&](Library& library) {
    std::optional<std::vector<Uuid>> list;
    if (ids) list.emplace(ids->begin(), ids->end());
    archived = library.archive(list, now(), Calendar::current(), "manual", std::nullopt).has_value();
  });
  return archived;
}

void BoxLibrary::restore(const Uuid& batch) {
  // Saves, and is undone when the save fails.
  write([&](Library& library) { library.restore(batch, now()); });
}

void BoxLibrary::renameCollection(const Uuid& batch, const std::string& name) {
  write([&](Library& library) { library.renameCollection(batch, name); });
}

void BoxLibrary::setTrashed(const std::set<Uuid>& ids) {
  write([&](Library& library) { library.setTrashed(true, ids); });
}

std::size_t BoxLibrary::moveToSystemTrash(const std::set<Uuid>& ids, const Library::SystemTrash& trash) {
  std::size_t count = 0;
  write([&](Library& library) { count = library.moveToSystemTrash(ids, trash); });
  return count;
}

// Takes no lock and does not refresh; it works from the records last read.
std::size_t BoxLibrary::exportMaterials(const std::set<Uuid>& ids, const std::string& folder) const {
  if (!library_) return 0;
  return library_->exportMaterials(ids, folder);
}

Capture BoxLibrary::addNote(std::string_view text) {
  Capture added;
  write([&](Library& library) {
    added = library.addText(text, std::nullopt, std::nullopt, CaptureSource::manual, CaptureOrigin::quickNote, now());
  });
  return added;
}

Capture BoxLibrary::addOne(Library& library, const IncomingMaterial& material, CaptureOrigin origin,
                           CaptureSource source) {
  switch (material.kind) {
    case IncomingMaterial::Kind::file:
      return library.addFile(material.path, kindForFile(material.path), std::nullopt, std::nullopt, now(), source,
                             std::nullopt, origin);
    case IncomingMaterial::Kind::text:
      return library.addText(material.data, std::nullopt, std::nullopt, source, origin, now());
    case IncomingMaterial::Kind::picture:
      break;
  }
  return insertPicture(library, material, CaptureCategory::image, origin, source);
}

Capture BoxLibrary::insertPicture(Library& library, const IncomingMaterial& picture, CaptureCategory category,
                                  CaptureOrigin origin, CaptureSource source) {
  // The stored name is random and independent of picture.name, so pictures of equal name do not
  // collide. The extension comes without its dot: "png" gives "<uuid>.png".
  const std::string file = Uuid::random().string() + "." + picture.extension;
  const Capture capture(picture.name, std::string(rawValue(category)), file, std::nullopt, now(), std::nullopt,
                        std::nullopt, source, category, origin);
  // The stored name appears only once the bytes are on disk, never over anything.
  return library.insert(capture,
                        [&](const std::string& destination) { fs::writeFileExclusive(destination, picture.data); });
}

bool BoxLibrary::addFileRun(Library& library, const std::vector<IncomingMaterial>& materials, std::size_t begin,
                            std::size_t end, CaptureOrigin origin, CaptureSource source,
                            std::vector<Capture>& added) {
  std::vector<Library::FileToAdd> files;
  for (std::size_t i = begin; i < end; ++i) {
    files.push_back(Library::FileToAdd{materials[i].path, std::string(kindForFile(materials[i].path)), now(), source,
                                       std::nullopt, origin});
  }
  try {
    // `added` grows only after the whole run succeeded, so the caller can retry each file after a
    // false without listing one twice.
    const std::vector<Capture> run = library.addFiles(files);
    added.insert(added.end(), run.begin(), run.end());
    return true;
  } catch (const Error&) {
    return false;
  }
}

std::vector<Capture> BoxLibrary::addMaterials(const std::vector<IncomingMaterial>& materials, CaptureOrigin origin,
                                              CaptureSource source) {
  std::vector<Capture> added;
  std::exception_ptr failure;
  write([&](Library& library) {
    for (std::size_t i = 0; i < materials.size();) {
      // For file, file, text, file: i=0 gives end=2 and the two files go in as a run; at i=2 the
      // text leaves end=2, and stop=max(2, 3)=3 still moves on by one; the last file, a run of
      // one, is added singly.
      std::size_t end = i;
      while (end < materials.size() && materials[end].kind == IncomingMaterial::Kind::file) ++end;
      if (end - i > 1 && addFileRun(library, materials, i, end, origin, source, added)) {
        i = end;
        continue;
      }
      // One at a time (also a run that failed as a whole: the others still come in).
      for (const std::size_t stop = std::max(end, i + 1); i < stop; ++i) {
        try {
          added.push_back(addOne(library, materials[i], origin, source));
        } catch (const Error&) {
          if (!failure) failure = std::current_exception();
        }
      }
    }
  });
  // Thrown only after write() has returned, so the lock is released and the facts of the saved
  // file are recorded. The caller then gets the exception instead of the list, though the other
  // records are stored.
  if (failure) std::rethrow_exception(failure);
  return added;
}

Capture BoxLibrary::addScreenshotFile(const std::string& path, CaptureSource source) {
  Capture added;
  write([&](Library& library) {
    // Kind and category are given outright, where addOne() derives the kind from the path.
    added = library.addFile(path, "screenshot", std::nullopt, std::nullopt, now(), source, CaptureCategory::screenshot,
                            CaptureOrigin::screenshot);
  });
  return added;
}

Capture BoxLibrary::addPicture(const IncomingMaterial& picture, CaptureCategory category, CaptureOrigin origin,
                               CaptureSource source) {
  Capture added;
  write([&](Library& library) { added = insertPicture(library, picture, category, origin, source); });
  return added;
}

}  // namespace stowpad::box
