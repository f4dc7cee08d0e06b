// The file layer's operations that create, move, copy and remove items without
// overwriting anything or following links. Every step that changes the disk goes
// through the fault-injection hook.
#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

#include <fmt/format.h>

#include "core/platform/fault_injection.hpp"
#include "core/platform/file_descriptor.hpp"
#include "stowpad/platform/file_system.hpp"
#include "stowpad/platform/error.hpp"
#include "stowpad/platform/interruption.hpp"
#include "stowpad/platform/uuid.hpp"

namespace stowpad::fs {

namespace {

// Runs before the step it guards, so an injected failure leaves that step undone and surfaces as a
// writing error with the same mapping as a real one.
void checkFault(faults::Operation operation, const std::string& path) {
  if (const int injected = faults::check(operation)) detail::throwInjected(injected, path);
}

// Opens a source file for copying: regular files only, no blocking on FIFOs.
detail::FileDescriptor openSource(const std::string& path, TopLink topLink, struct stat& facts) {
  // With TopLink::follow a link at the end of the path opens its target; otherwise the open fails
  // with ELOOP, handled below as unreadable.
  const int noFollow = topLink == TopLink::follow ? 0 : O_NOFOLLOW;
  detail::FileDescriptor fd(::open(path.c_str(), O_RDONLY | noFollow | O_NONBLOCK | O_CLOEXEC));
  if (fd.get() < 0) {
    const int error = errno;
    if (error == ELOOP) throw Error::file(FileErrorKind::readUnknown, path);
    throw Error::fromErrno(error, path, FileAccess::reading);
  }
  // Asks the descriptor and not the path, so the facts describe the file actually opened even if
  // the path has been replaced since.
  if (::fstat(fd.get(), &facts) != 0) throw Error::posix(errno, path);
  if (!S_ISREG(facts.st_mode)) throw Error::file(FileErrorKind::readUnknown, path);
  return fd;
}

// The most a copy moves between two looks at an interruption request: a few
// milliseconds of work, so that a stop comes quickly.
constexpr std::size_t kCopySlice = std::size_t{8} << 20;

void stopIfInterrupted(const std::string& destination) {
  if (interruption::requested()) throw Error::posix(EINTR, destination);
}

void copyBytes(int from, int to, const std::string& source, const std::string& destination) {
  checkFault(faults::Operation::write, destination);
  // copy_file_range lets the file system share or offload the copy; plain reads and
  // writes serve where it is not supported.
  for (;;) {
    stopIfInterrupted(destination);
    // The null offsets make the kernel advance both descriptors' own positions. If a later call
    // has to fall back, the read and write loop below therefore carries on where this one stopped
    // and does not start over.
    const ssize_t copied = ::copy_file_range(from, nullptr, to, nullptr, kCopySlice, 0);
    if (copied > 0) continue;
    if (copied == 0) return;
    // Goes back through the interruption check, so a signal that came with a stop request ends the
    // copy, and any other signal just repeats the call.
    if (errno == EINTR) continue;
    if (errno == EXDEV || errno == ENOSYS || errno == EINVAL || errno == EOPNOTSUPP) break;
    throw Error::posix(errno, destination);
  }
  std::vector<char> buffer(1 << 16);
  for (;;) {
    stopIfInterrupted(destination);
    const ssize_t got = ::read(from, buffer.data(), buffer.size());
    if (got < 0) {
      if (errno == EINTR) continue;
      throw Error::posix(errno, source);
    }
    if (got == 0) return;
    std::size_t done = 0;
    // write may take only part of the buffer; the rest is offered again from `done` on.
    while (done < static_cast<std::size_t>(got)) {
      const ssize_t wrote = ::write(to, buffer.data() + done, static_cast<std::size_t>(got) - done);
      if (wrote < 0) {
        if (errno == EINTR) continue;
        throw Error::posix(errno, destination);
      }
      done += static_cast<std::size_t>(wrote);
    }
  }
}

bool sameFileContent(const std::string& a, const std::string& b, const struct stat& factsA,
                     const struct stat& factsB) {
  // Different sizes settle the question without opening either file.
  if (factsA.st_size != factsB.st_size) return false;
  struct stat ignored {};
  detail::FileDescriptor first = openSource(a, TopLink::refuse, ignored);
  detail::FileDescriptor second = openSource(b, TopLink::refuse, ignored);
  std::vector<char> left(1 << 16);
  std::vector<char> right(1 << 16);
  for (;;) {
    const std::size_t got = detail::readUpTo(first.get(), left.data(), left.size(), a);
    const std::size_t other = detail::readUpTo(second.get(), right.data(), right.size(), b);
    // readUpTo fills the buffer unless the file ends, so unequal counts mean unequal lengths. This
    // catches a file that changed size after its facts were taken.
    if (got != other) return false;
    if (got == 0) return true;
    if (std::memcmp(left.data(), right.data(), got) != 0) return false;
  }
}

}  // namespace

// Writes a hidden temporary file beside the target and then renames it, so `path` never shows
// partly written content. Staying in the same folder keeps the rename within one file system.
void writeFileExclusive(const std::string& path, std::string_view bytes, Durability durability) {
  const std::string_view directory = parentPath(path);
  const std::string temporary =
      join(directory, fmt::format(".{}.{}.tmp", std::string(lastComponent(path)).substr(0, 100), Uuid::random().string()));
  struct stat facts {};
  // An early refusal that saves writing the bytes in vain. The name can still be taken afterwards,
  // so the guarantee comes from renameNoReplace. lstat also counts a dangling link as a taken
  // name.
  if (::lstat(path.c_str(), &facts) == 0) throw Error::file(FileErrorKind::writeFileExists, path);
  checkFault(faults::Operation::create, path);
  detail::FileDescriptor fd(::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644));
  if (fd.get() < 0) throw Error::fromErrno(errno, path, FileAccess::writing);
  try {
    detail::writeAll(fd.get(), bytes, path);
    // The content must reach the disk before the rename; otherwise a crash could leave the final
    // name on a file whose bytes were lost.
    if (durability == Durability::now && ::fsync(fd.get()) != 0) throw Error::posix(errno, path);
    // Closed by hand because the destructor would drop the result, and close can report a failed
    // write.
    if (fd.close() != 0) throw Error::posix(errno, path);
    renameNoReplace(temporary, path);
  } catch (...) {
    ::unlink(temporary.c_str());
    throw;
  }
  // The new name lives in the folder, which needs a flush of its own. A failure here is not
  // reported, as the file is already in place.
  if (durability == Durability::now) detail::syncDirectory(directory);
}

void renameNoReplace(const std::string& from, const std::string& to) {
  checkFault(faults::Operation::rename, to);
  // The kernel checks the name and renames in one step, so no other process can take the name in
  // between.
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return;
  const int error = errno;
  // Only errors that can mean the call or its flag is not supported lead to the fallback. A taken
  // name gives EEXIST and is thrown here as the file-exists kind.
  if (error != EINVAL && error != ENOSYS && error != EOPNOTSUPP) throw Error::fromErrno(error, to, FileAccess::writing);
  struct stat facts {};
  if (::lstat(from.c_str(), &facts) != 0) throw Error::fromErrno(errno, from, FileAccess::reading);
  // For anything but a folder, a second name is made and the old one then removed, so both names
  // exist for a moment.
  if (!S_ISDIR(facts.st_mode)) {
    // link fails with EEXIST when the name is taken, which is the guarantee wanted.
    if (::link(from.c_str(), to.c_str()) != 0) throw Error::fromErrno(errno, to, FileAccess::writing);
    ::unlink(from.c_str());
    return;
  }
  // Folders cannot be linked: the best left is a check right before the rename.
  if (::lstat(to.c_str(), &facts) == 0) throw Error::file(FileErrorKind::writeFileExists, to);
  if (::rename(from.c_str(), to.c_str()) != 0) throw Error::fromErrno(errno, to, FileAccess::writing);
}

void linkNoReplace(const std::string& existing, const std::string& path) {
  // Counts as a create for the hook, since it adds a name. The zero flags below mean that if
  // `existing` is a symbolic link, the link itself gets the second name and not its target.
  checkFault(faults::Operation::create, path);
  if (::linkat(AT_FDCWD, existing.c_str(), AT_FDCWD, path.c_str(), 0) != 0) throw Error::fromErrno(errno, path, FileAccess::writing);
}

void copyFileExclusive(const std::string& from, const std::string& to, TopLink topLink) {
  checkFault(faults::Operation::copy, to);
  struct stat facts {};
  detail::FileDescriptor source = openSource(from, topLink, facts);
  checkFault(faults::Operation::create, to);
  // Keeps the permission bits, drops set-user-ID and the like, and adds read and write for the
  // owner: 0444 asks for 0644, less the umask. O_EXCL refuses a name that is already taken.
  detail::FileDescriptor destination(
      ::open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, (facts.st_mode & 0777) | 0600));
  if (destination.get() < 0) throw Error::fromErrno(errno, to, FileAccess::writing);
  // Starts only after the destination was created here, so the cleanup cannot delete a file that
  // was there before. An interruption arrives as an exception too and so leaves no half copy.
  try {
    copyBytes(source.get(), destination.get(), from, to);
    if (destination.close() != 0) throw Error::posix(errno, to);
  } catch (...) {
    ::unlink(to.c_str());
    throw;
  }
}

void removeItem(const std::string& path) {
  struct stat facts {};
  // lstat looks at the item itself, so a link is removed and its target is left alone.
  if (::lstat(path.c_str(), &facts) != 0) throw Error::fromErrno(errno, path, FileAccess::reading);
  removeItem(path, facts);
}

// `facts` must come from lstat on the same path, as they decide between the folder and the file
// branch.
void removeItem(const std::string& path, const struct stat& facts) {
  if (S_ISDIR(facts.st_mode)) {
    // Contents go first because rmdir accepts only an empty folder. The first failure ends the
    // removal, and what was deleted up to then stays deleted.
    for (const auto& name : listDirectory(path)) removeItem(join(path, name));
    checkFault(faults::Operation::remove, path);
    if (::rmdir(path.c_str()) != 0) throw Error::posix(errno, path);
    return;
  }
  checkFault(faults::Operation::remove, path);
  if (::unlink(path.c_str()) != 0) throw Error::fromErrno(errno, path, FileAccess::reading);
}

namespace {

// The folder of `path`, opened without following links, and the last component.
std::pair<detail::FileDescriptor, std::string> openParent(const std::string& path) {
  const std::string parent(parentPath(path));
  // The open descriptor holds on to this folder, so the calls made relative to it act there even
  // if its path is renamed meanwhile.
  detail::FileDescriptor fd(::open(parent.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (fd.get() < 0) throw Error::fromErrno(errno, parent, FileAccess::reading);
  return {std::move(fd), std::string(lastComponent(path))};
}

}  // namespace

std::string readLink(const std::string& path) {
  const auto [parent, name] = openParent(path);
  std::vector<char> target(PATH_MAX + 1);
  const ssize_t length = ::readlinkat(parent.get(), name.c_str(), target.data(), target.size());
  if (length < 0) {
    if (errno == EINVAL) throw Error::file(FileErrorKind::readUnknown, path);  // not a link
    throw Error::fromErrno(errno, path, FileAccess::reading);
  }
  // readlinkat writes no terminating zero, so the length has to come from its result.
  return std::string(target.data(), static_cast<std::size_t>(length));
}

void createLink(const std::string& target, const std::string& path) {
  // c_str() would end at the zero byte and the link would get a shortened target. The target does
  // not have to exist.
  if (target.find('\0') != std::string::npos) throw Error::file(FileErrorKind::writeInvalidFileName, path);
  checkFault(faults::Operation::create, path);
  const auto [parent, name] = openParent(path);
  if (::symlinkat(target.c_str(), parent.get(), name.c_str()) != 0) throw Error::fromErrno(errno, path, FileAccess::writing);
}

// Compares type and content, not permissions or times. Links are compared by their target text
// without being followed, and folders by their names and then item by item.
bool sameContent(const std::string& a, const std::string& b) {
  struct stat factsA {};
  struct stat factsB {};
  if (::lstat(a.c_str(), &factsA) != 0) throw Error::fromErrno(errno, a, FileAccess::reading);
  if (::lstat(b.c_str(), &factsB) != 0) throw Error::fromErrno(errno, b, FileAccess::reading);
  if ((factsA.st_mode & S_IFMT) != (factsB.st_mode & S_IFMT)) return false;
  if (S_ISREG(factsA.st_mode)) return sameFileContent(a, b, factsA, factsB);
  if (S_ISLNK(factsA.st_mode)) return readLink(a) == readLink(b);
  // FIFOs, sockets and devices have no content to compare, so they count as different, even from
  // themselves.
  if (!S_ISDIR(factsA.st_mode)) return false;
  std::vector<std::string> left = listDirectory(a);
  std::vector<std::string> right = listDirectory(b);
  // Both lists come sorted from listDirectory, so the order on disk plays no part.
  if (left != right) return false;
  return std::all_of(left.begin(), left.end(),
                     [&](const std::string& name) { return sameContent(join(a, name), join(b, name)); });
}

bool sameFile(const std::string& a, const std::string& b) {
  struct stat factsA {};
  struct stat factsB {};
  if (::lstat(a.c_str(), &factsA) != 0 || ::lstat(b.c_str(), &factsB) != 0) return false;
  // An inode number is unique only within its device, so both must match. Hard links to one file
  // are the same file; a symbolic link and its target are not.
  return factsA.st_dev == factsB.st_dev && factsA.st_ino == factsB.st_ino;
}

bool linksInTwoFolders(const std::string& a, const std::string& b) {
  struct stat factsA {};
  struct stat factsB {};
  struct stat folderA {};
  struct stat folderB {};
  if (::lstat(a.c_str(), &factsA) != 0 || ::lstat(b.c_str(), &factsB) != 0) return false;
  // A link count below 2 means the file has no second name, so two different links are ruled out
  // early.
  if (!S_ISREG(factsA.st_mode) || factsA.st_nlink < 2 || factsA.st_dev != factsB.st_dev || factsA.st_ino != factsB.st_ino) {
    return false;
  }
  const std::string parentA(parentPath(a));
  const std::string parentB(parentPath(b));
  if (::lstat(parentA.c_str(), &folderA) != 0 || ::lstat(parentB.c_str(), &folderB) != 0) return false;
  // Folders are compared by identity and not by spelling: x/a and x/./a share a folder and give
  // false, while hard links x/a and y/a give true if x and y are different folders.
  return folderA.st_dev != folderB.st_dev || folderA.st_ino != folderB.st_ino;
}

std::vector<std::string> listDirectory(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) throw Error::fromErrno(errno, path, FileAccess::reading);
  // On success the stream owns the descriptor and closedir closes it; on failure it still has to
  // be closed by hand.
  DIR* dir = ::fdopendir(fd);
  if (dir == nullptr) {
    const int error = errno;
    ::close(fd);
    throw Error::posix(error, path);
  }
  std::vector<std::string> names;
  // readdir returns null both at the end and on an error, and only errno tells them apart, so it
  // has to start at zero.
  errno = 0;
  while (const dirent* entry = ::readdir(dir)) {
    const std::string_view name = entry->d_name;
    if (name != "." && name != "..") names.emplace_back(name);
  }
  // Saved before closedir, which may change errno.
  const int error = errno;
  ::closedir(dir);
  if (error != 0) throw Error::posix(error, path);
  // readdir gives no fixed order; sameContent relies on this sort when it compares two lists.
  std::sort(names.begin(), names.end());
  return names;
}

void removeEmptyDirectory(const std::string& path) {
  checkFault(faults::Operation::remove, path);
  // A folder that still holds something makes rmdir fail, so nothing inside it is lost.
  if (::rmdir(path.c_str()) != 0) throw Error::posix(errno, path);
}

void createDirectory(const std::string& path) {
  checkFault(faults::Operation::create, path);
  // Creates one level only: a missing parent is an error, and a taken name becomes the file-exists
  // kind.
  if (::mkdir(path.c_str(), 0755) != 0) throw Error::fromErrno(errno, path, FileAccess::writing);
}

void syncFolder(const std::string& path) noexcept { detail::syncDirectory(path); }

// Writes out everything pending on the file system that holds `path`, not just this folder, and
// throws when that fails.
void flushFileSystem(const std::string& path) {
  const detail::FileDescriptor fd(::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (fd.get() < 0) throw Error::fromErrno(errno, path, FileAccess::reading);
  // syncfs reports a write-back failure of the file system since the descriptor opened.
  if (::syncfs(fd.get()) != 0) throw Error::posix(errno, path);
}

// The quiet counterpart of flushFileSystem: a folder that cannot be opened or a failed flush goes
// unreported, so callers that need certainty must use the other one.
void syncFileSystem(const std::string& path) noexcept {
  const int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  ::syncfs(fd);
  ::close(fd);
}

}  // namespace stowpad::fs
