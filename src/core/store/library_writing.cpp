// Library: taking the writer lock, and reading library.json again under it when
// another writer replaced it.
#include <sys/stat.h>

#include "core/store/reading/library_reading.hpp"
#include "stowpad/platform/file_system.hpp"
#include "stowpad/store/library.hpp"
#include "stowpad/store/library_path.hpp"

namespace stowpad {

std::optional<Library::FileIdentity> Library::libraryFileIdentity() const {
  struct stat facts {};
  int error = 0;
  try {
    error = fs::entryFactsErrno(LibraryPath::child(library_layout::kLibraryFileName, root_), facts);
  } catch (const Error&) {
    error = EINVAL;
  }
  if (error == ENOENT) return std::nullopt;
  // An entry that cannot be examined matches no version, so it is read again.
  if (error != 0) return FileIdentity{0, 0, -1, 0, 0};
  return FileIdentity{static_cast<std::uint64_t>(facts.st_dev), static_cast<std::uint64_t>(facts.st_ino),
                      static_cast<std::int64_t>(facts.st_size), static_cast<std::int64_t>(facts.st_mtim.tv_sec),
                      static_cast<std::int64_t>(facts.st_mtim.tv_nsec)};
}

LibraryLock Library::lockForWriting(std::chrono::milliseconds wait) {
  LibraryLock lock = LibraryLock::acquire(root_, wait);
  if (libraryFileIdentity() != fileIdentity_) {
    // Another writer saved since: its records are the ones to change. A library.json
    // that went away fails the reload rather than leaving an empty library to save.
    reload();
    // The layout marker comes with the named-box layout, which another writer may
    // have switched on.
    namedBoxes_ = library_reading::hasBoxLayoutMarker(root_);
  }
  return lock;
}

}  // namespace stowpad
