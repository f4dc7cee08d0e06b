// LibraryLock: the exclusive advisory lock a writer holds on a library folder for the
// whole read–change–save, so that writer processes take turns instead of saving over
// each other. It is flock(2) on the library folder itself, opened read-only: nothing is
// added to the library, a writer that dies loses its lock with its last descriptor (no
// stale lock file), and every spelling of the folder (links, bind mounts) locks the
// same inode. Two locks on one folder exclude each other even within one process.
// Readers take no lock: library.json is only ever replaced whole.
// Movable, not copyable; one thread at a time.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>

namespace stowpad {

class LibraryLock {
 public:
  // How long a writer waits for another by default before giving up.
  static constexpr std::chrono::milliseconds kDefaultWait{30'000};

  // Waits up to `wait` for the lock on the existing folder `root` (a link to a folder
  // is followed). Throws the folder's open error (a missing folder is file error
  // 260), ApplicationErrorCode::libraryBusy when the wait ran out, or lockUnsupported
  // when the file system refuses locks. Nothing is held after a failure.
  static LibraryLock acquire(const std::string& root, std::chrono::milliseconds wait = kDefaultWait);

  LibraryLock(LibraryLock&& other) noexcept;
  LibraryLock& operator=(LibraryLock&& other) noexcept;
  LibraryLock(const LibraryLock&) = delete;
  LibraryLock& operator=(const LibraryLock&) = delete;
  // Releases the lock.
  ~LibraryLock();

  // Releases the lock now; nothing happens when it is not held.
  void release() noexcept;
  bool held() const noexcept { return fd_ >= 0; }

 private:
  explicit LibraryLock(int fd) noexcept : fd_(fd) {}
  int fd_ = -1;
};

}  // namespace stowpad
