#include "stowpad/platform/staging_folder.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "core/platform/fault_injection.hpp"
#include "core/platform/file_descriptor.hpp"
#include "stowpad/platform/file_system.hpp"
#include "stowpad/platform/uuid.hpp"

namespace stowpad::fs {

namespace {

// A sweeper that found the folder between its mkdir and its lock may have removed it;
// a fresh name is then tried, a few times at most.
constexpr int kCreationAttempts = 8;
constexpr std::size_t kUuidTextSize = 36;

// The folder at `path` opened without following a link, or an invalid descriptor.
detail::FileDescriptor openFolder(const std::string& path) {
  return detail::FileDescriptor(::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
}

// Whether `path` still names the folder open at `fd`.
bool stillNames(const std::string& path, int fd) {
  struct stat open {};
  struct stat named {};
  return ::fstat(fd, &open) == 0 && ::lstat(path.c_str(), &named) == 0 && open.st_dev == named.st_dev &&
         open.st_ino == named.st_ino;
}

// Takes the lock, waiting out a sweeper that holds it for a moment. False when the
// file system keeps no locks (or refuses them on a folder opened read-only).
bool lockFolder(int fd) {
  for (;;) {
    if (::flock(fd, LOCK_EX) == 0) return true;
    if (errno != EINTR) return false;
  }
}

bool isStagingName(std::string_view name, std::string_view prefix) {
  return name.size() == prefix.size() + kUuidTextSize && name.starts_with(prefix) &&
         Uuid::parse(name.substr(prefix.size())).has_value();
}

// Removes one staging folder if no live process holds it; nothing when it is held,
// gone, or not a folder (a link of that name is never followed).
std::optional<StagingFolder::Stale> removeIfStale(const std::string& path) {
  detail::FileDescriptor fd = openFolder(path);
  if (fd.get() < 0) return std::nullopt;
  if (::flock(fd.get(), LOCK_EX | LOCK_NB) != 0) return std::nullopt;  // held, or no locks here
  // Its owner releases the lock only after the folder left this name; a folder that
  // still has it now was left behind.
  if (!stillNames(path, fd.get())) return std::nullopt;
  StagingFolder::Stale stale{path, std::nullopt};
  try {
    removeItem(path);
  } catch (const Error& error) {
    stale.failure = error;
  }
  return stale;
}

}  // namespace

StagingFolder::StagingFolder(const std::string& parent, std::string_view prefix) {
  for (int attempt = 1;; ++attempt) {
    path_ = join(parent, std::string(prefix) + Uuid::random().string());
    if (const int injected = faults::check(faults::Operation::create)) throw Error::fromErrno(injected, path_, FileAccess::writing);
    if (::mkdir(path_.c_str(), 0755) != 0) throw Error::fromErrno(errno, path_, FileAccess::writing);
    detail::FileDescriptor fd = openFolder(path_);
    if (fd.get() < 0) {
      if (errno != ENOENT || attempt == kCreationAttempts) throw Error::fromErrno(errno, path_, FileAccess::writing);
      continue;  // swept away before it could be opened
    }
    const bool locked = lockFolder(fd.get());
    if (stillNames(path_, fd.get())) {
      if (locked) lock_ = fd.release();
      return;
    }
    if (attempt == kCreationAttempts) throw Error::file(FileErrorKind::readNoSuchFile, path_);
  }
}

StagingFolder::~StagingFolder() {
  if (owned_) {
    try {
      if (entryFacts(path_)) removeItem(path_);
    } catch (...) {
    }
  }
  releaseLock();
}

void StagingFolder::releaseLock() noexcept {
  // Closing the only descriptor of the open folder drops its lock.
  if (lock_ >= 0) ::close(lock_);
  lock_ = -1;
}

void StagingFolder::publish(const std::string& destination) {
  moveItem(path_, destination);
  path_ = destination;
  owned_ = false;
  releaseLock();
}

void StagingFolder::remove() {
  if (entryFacts(path_)) removeItem(path_);
  owned_ = false;
  releaseLock();
}

void StagingFolder::removeStale(const std::string& parent, std::string_view prefix, const StaleFound& found) {
  std::string folder;
  std::vector<std::string> names;
  try {
    folder = resolveLinks(absolutePath(parent));
    names = listDirectory(folder);
  } catch (const Error&) {
    return;
  }
  for (const std::string& name : names) {
    if (!isStagingName(name, prefix)) continue;
    const std::optional<Stale> stale = removeIfStale(join(folder, name));
    if (stale && found) found(*stale);
  }
}

}  // namespace stowpad::fs
