#include "core/store/reading/change_watch.hpp"

#include <fcntl.h>
#include <linux/magic.h>
#include <poll.h>
#include <sys/statfs.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <cstring>

namespace stowpad {

namespace {

// Everything that can change what a check of a folder's entries finds, and the
// folder itself going away. Reads (IN_ACCESS, IN_OPEN, IN_CLOSE_NOWRITE) are left
// out: the opening itself reads.
constexpr std::uint32_t kFolderEvents =
    IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_ATTRIB | IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR;
// A file's bytes, also when written through another hard link, and the file going away.
constexpr std::uint32_t kFileEvents = IN_MODIFY | IN_ATTRIB | IN_DELETE_SELF | IN_MOVE_SELF;

// File systems whose every change passes through this kernel, so that inotify sees it.
// Network and FUSE file systems are changed elsewhere too (another machine, the
// daemon's own store): no event would tell.
bool changedOnlyHere(const std::string& path) {
  struct statfs facts {};
  if (::statfs(path.c_str(), &facts) != 0) return false;
  constexpr std::uint32_t kZfs = 0x2fc12fc1;
  constexpr std::uint32_t kBcachefs = 0xca451a4e;
  constexpr std::uint32_t kNtfs3 = 0x7366746e;
  switch (static_cast<std::uint32_t>(facts.f_type)) {
    case EXT4_SUPER_MAGIC:
    case XFS_SUPER_MAGIC:
    case BTRFS_SUPER_MAGIC:
    case F2FS_SUPER_MAGIC:
    case TMPFS_MAGIC:
    case RAMFS_MAGIC:
    case OVERLAYFS_SUPER_MAGIC:
    case NILFS_SUPER_MAGIC:
    case REISERFS_SUPER_MAGIC:
    case MSDOS_SUPER_MAGIC:
    case EXFAT_SUPER_MAGIC:
    case kZfs:
    case kBcachefs:
    case kNtfs3: return true;
    default: return false;
  }
}

}  // namespace

ChangeWatch::ChangeWatch(std::size_t maxWatches) : maxWatches_(maxWatches) {
  inotify_ = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  if (inotify_ < 0) return;
  // Without the mount table's changes a file system mounted over a watched folder
  // would go unseen: no watching at all then.
  mounts_ = ::open("/proc/self/mountinfo", O_RDONLY | O_CLOEXEC);
  if (mounts_ < 0) {
    ::close(inotify_);
    inotify_ = -1;
  }
}

ChangeWatch::~ChangeWatch() {
  // Closing the descriptor removes every watch.
  if (inotify_ >= 0) ::close(inotify_);
  if (mounts_ >= 0) ::close(mounts_);
}

bool ChangeWatch::add(const std::string& path, Kind kind) {
  std::lock_guard lock(mutex_);
  if (inotify_ < 0) return false;
  if (watches_.contains(path)) return true;
  if (watches_.size() >= maxWatches_) return false;
  const std::uint32_t events = (kind == Kind::folder ? kFolderEvents : kFileEvents) | IN_DONT_FOLLOW;
  // Should the entry be replaced or mounted over before its watch is set, its
  // folder's watch or the mount table has seen that.
  if (!changedOnlyHere(path)) return false;
  const int watch = ::inotify_add_watch(inotify_, path.c_str(), events);
  if (watch < 0) return false;
  watches_.emplace(path, watch);
  return true;
}

bool ChangeWatch::covers(const std::string& path) const {
  std::lock_guard lock(mutex_);
  return watches_.contains(path);
}

std::size_t ChangeWatch::size() const {
  std::lock_guard lock(mutex_);
  return watches_.size();
}

ChangeWatch::Seen ChangeWatch::drain() {
  Seen seen;
  if (inotify_ < 0) {
    seen.anything = true;
    return seen;
  }
  // One call for both: the mount table reports a change as POLLPRI (with POLLERR).
  pollfd ready[2] = {{inotify_, POLLIN, 0}, {mounts_, POLLPRI, 0}};
  const int count = ::poll(ready, 2, 0);
  if (count == 0) return seen;
  seen.anything = true;  // an event, a mount, or a failed poll: all count as a change
  if (count < 0 || (ready[0].revents & POLLIN) == 0) return seen;
  // Read what is queued, to tell a full queue from ordinary events.
  alignas(inotify_event) char buffer[4096];
  for (;;) {
    const ssize_t got = ::read(inotify_, buffer, sizeof buffer);
    if (got <= 0) break;  // EAGAIN: drained
    for (ssize_t at = 0; at + static_cast<ssize_t>(sizeof(inotify_event)) <= got;) {
      inotify_event event{};
      std::memcpy(&event, buffer + at, sizeof event);
      if ((event.mask & IN_Q_OVERFLOW) != 0) seen.overflow = true;
      at += static_cast<ssize_t>(sizeof(inotify_event) + event.len);
    }
  }
  return seen;
}

}  // namespace stowpad
