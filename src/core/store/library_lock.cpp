// LibraryLock: flock on the library folder, waited for in growing steps up to a bound.
#include "stowpad/store/library_lock.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <random>
#include <thread>
#include <utility>

#include <fmt/format.h>

#include "stowpad/platform/error.hpp"

namespace stowpad {

namespace {

// Polling steps grow from 1 ms to 20 ms: a writer holds the lock for milliseconds, so a
// short first step keeps turns quick, and the cap keeps an idle wait cheap.
constexpr std::chrono::microseconds kFirstStep{1'000};
constexpr std::chrono::microseconds kLongestStep{20'000};

bool isUnsupported(int error) {
  // EBADF: a file system that emulates flock with record locks (NFS) refuses an
  // exclusive lock on a descriptor opened read-only.
  return error == ENOLCK || error == EOPNOTSUPP || error == ENOTSUP || error == EINVAL || error == EBADF;
}

}  // namespace

LibraryLock LibraryLock::acquire(const std::string& root, std::chrono::milliseconds wait) {
  const int fd = ::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) throw Error::fromErrno(errno, root, FileAccess::reading);
  LibraryLock lock(fd);
  const auto deadline = std::chrono::steady_clock::now() + wait;
  // Waiting writers step out of each other's rhythm a little.
  std::minstd_rand jitter(static_cast<unsigned>(::getpid()));
  std::chrono::microseconds step = kFirstStep;
  for (;;) {
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0) return lock;
    const int error = errno;
    if (error == EINTR) continue;
    if (isUnsupported(error)) {
      throw Error::application(ApplicationErrorCode::lockUnsupported,
                               fmt::format("The library \"{}\" can't be locked for writing: its file system keeps "
                                           "no locks ({}).",
                                           root, Error::posix(error).description()));
    }
    if (error != EWOULDBLOCK) throw Error::posix(error, root);
    const auto now = std::chrono::steady_clock::now();
    if (now >= deadline) {
      throw Error::application(
          ApplicationErrorCode::libraryBusy, fmt::format("The library \"{}\" is busy: another program kept writing to it for {} seconds.",
                                 root, std::chrono::duration<double>(wait).count()));
    }
    const auto pause = std::min<std::chrono::microseconds>(
        step + std::chrono::microseconds(jitter() % 1000),
        std::chrono::duration_cast<std::chrono::microseconds>(deadline - now) + std::chrono::microseconds(1));
    std::this_thread::sleep_for(pause);
    step = std::min(step * 2, kLongestStep);
  }
}

LibraryLock::LibraryLock(LibraryLock&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}

LibraryLock& LibraryLock::operator=(LibraryLock&& other) noexcept {
  if (this != &other) {
    release();
    fd_ = std::exchange(other.fd_, -1);
  }
  return *this;
}

LibraryLock::~LibraryLock() { release(); }

void LibraryLock::release() noexcept {
  // Closing the only descriptor of the open folder drops its lock.
  if (fd_ >= 0) ::close(std::exchange(fd_, -1));
}

}  // namespace stowpad
