// The file layer's tree operations: a walk that never follows links, the tree copy
// built on it, moves that fall back to copy-verify-remove across file systems, and
// the inside test by path and by file identity.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

#include "core/platform/fault_injection.hpp"
#include "core/platform/file_descriptor.hpp"
#include "stowpad/platform/error.hpp"
#include "stowpad/platform/file_system.hpp"
#include "stowpad/platform/uuid.hpp"

namespace stowpad::fs {

namespace {

EntryKind kindOf(const struct stat& facts) noexcept {
  if (S_ISREG(facts.st_mode)) return EntryKind::file;
  if (S_ISDIR(facts.st_mode)) return EntryKind::directory;
  if (S_ISLNK(facts.st_mode)) return EntryKind::link;
  return EntryKind::other;
}

void walkEntry(std::string& path, std::string& relative, const std::function<void(const TreeEntry&)>& visit,
               OtherEntries others) {
  struct stat facts {};
  if (::lstat(path.c_str(), &facts) != 0) throw Error::fromErrno(errno, path, FileAccess::reading);
  const EntryKind kind = kindOf(facts);
  if (kind == EntryKind::other && others == OtherEntries::refuse) throw Error::file(FileErrorKind::readUnknown, path);
  visit(TreeEntry{relative, path, kind, facts});
  if (kind != EntryKind::directory) return;
  const std::size_t pathSize = path.size();
  const std::size_t relativeSize = relative.size();
  for (const std::string& name : listDirectory(path)) {
    path.resize(pathSize);
    relative.resize(relativeSize);
    if (path.back() != '/') path.push_back('/');
    path.append(name);
    if (!relative.empty()) relative.push_back('/');
    relative.append(name);
    walkEntry(path, relative, visit, others);
  }
  path.resize(pathSize);
  relative.resize(relativeSize);
}

// The prefix of an item on its way out (the store's deletions use the same word).
constexpr std::string_view kDeletingPrefix = ".Deleting-";

void checkFault(faults::Operation operation, const std::string& path) {
  if (const int injected = faults::check(operation)) throw Error::fromErrno(injected, path, FileAccess::writing);
}

}  // namespace

void walkTree(const std::string& root, const std::function<void(const TreeEntry&)>& visit, OtherEntries others) {
  std::string path = root;
  std::string relative;
  walkEntry(path, relative, visit, others);
}

void copyTree(const std::string& from, const std::string& to, TopLink topLink, const CopiedFile& copied) {
  if (entryFacts(to)) throw Error::file(FileErrorKind::writeFileExists, to);
  // A followed top-level link is resolved first, so that a linked folder can be listed.
  const std::string source = topLink == TopLink::follow ? resolveLinks(absolutePath(from)) : from;
  bool created = false;
  try {
    walkTree(source, [&](const TreeEntry& entry) {
      const std::string target = entry.relativePath.empty() ? to : join(to, entry.relativePath);
      switch (entry.kind) {
        case EntryKind::file:
          copyFileExclusive(std::string(entry.path), target);  // removes its own partial copy
          if (copied) copied(static_cast<std::uint64_t>(entry.facts.st_size));
          break;
        case EntryKind::link:
          createLink(readLink(std::string(entry.path)), target);
          break;
        case EntryKind::directory:
          checkFault(faults::Operation::create, target);
          if (::mkdir(target.c_str(), 0755) != 0) throw Error::fromErrno(errno, target, FileAccess::writing);
          break;
        case EntryKind::other: throw Error::file(FileErrorKind::readUnknown, std::string(entry.path));
      }
      created = true;
    });
  } catch (...) {
    // An occupied destination was never ours to remove.
    if (created) {
      try {
        removeItem(to);
      } catch (...) {
      }
    }
    throw;
  }
}

void syncTree(const std::string& path) {
  walkTree(path, [](const TreeEntry& entry) {
    if (entry.kind != EntryKind::file && entry.kind != EntryKind::directory) return;
    const std::string item(entry.path);
    const detail::FileDescriptor fd(::open(item.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (fd.get() < 0) throw Error::fromErrno(errno, item, FileAccess::reading);
    if (::fsync(fd.get()) != 0) throw Error::posix(errno, item);
  });
}

void moveItem(const std::string& from, const std::string& to) {
  try {
    renameNoReplace(from, to);
    return;
  } catch (const Error& error) {
    if (error.domain() != ErrorDomain::posix || error.code() != EXDEV) throw;
  }
  copyTree(from, to);
  bool same = false;
  try {
    same = sameContent(from, to);
  } catch (...) {
    removeItem(to);
    throw;
  }
  if (!same) {
    removeItem(to);
    throw Error::file(FileErrorKind::readCorruptFile, to);
  }
  // From here the copy is the item. The original first leaves its name in one step,
  // so that a removal failing halfway can never leave a partial original where the
  // item was; what the removal leaves behind keeps a name that says what it is.
  const std::string aside = join(parentPath(from), std::string(kDeletingPrefix) + Uuid::random().string());
  try {
    renameNoReplace(from, aside);
  } catch (...) {
    try {
      removeItem(to);
    } catch (...) {
    }
    throw;
  }
  try {
    removeItem(aside);
  } catch (...) {
  }
}

void flushTree(const std::string& path) {
  walkTree(path, [](const TreeEntry& entry) {
    if (entry.kind != EntryKind::file && entry.kind != EntryKind::directory) return;
    const std::string item(entry.path);
    detail::FileDescriptor fd(::open(item.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (fd.get() < 0) throw Error::fromErrno(errno, item, FileAccess::reading);
    if (::fsync(fd.get()) != 0) throw Error::posix(errno, item);
  });
}

bool isInside(const std::string& candidate, const std::string& root) {
  const std::string resolvedRoot = resolveLinks(absolutePath(root));
  const std::string absolute = absolutePath(candidate);
  const std::string resolved = resolveLinks(absolute);
  const auto below = [&](const std::string& path) {
    return path == resolvedRoot || resolvedRoot == "/" ||
           (path.size() > resolvedRoot.size() && path.compare(0, resolvedRoot.size(), resolvedRoot) == 0 &&
            path[resolvedRoot.size()] == '/');
  };
  if (below(resolved)) return true;
  struct stat rootFacts {};
  if (::stat(resolvedRoot.c_str(), &rootFacts) != 0) return false;
  // Another spelling of the root (a bind mount, a hard-linked path) shows only in the
  // identity of some existing ancestor.
  for (const std::string* spelling : {&absolute, &resolved}) {
    std::string_view path = *spelling;
    for (;;) {
      struct stat facts {};
      if (::stat(std::string(path).c_str(), &facts) == 0 && facts.st_dev == rootFacts.st_dev &&
          facts.st_ino == rootFacts.st_ino) {
        return true;
      }
      if (path == "/" || path.empty()) break;
      path = parentPath(path);
    }
  }
  return false;
}

}  // namespace stowpad::fs
