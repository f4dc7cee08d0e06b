// ChangeWatch: inotify watches on folders (and a file) that an opening of a library
// rests on, set before the opening looks at them, and one cheap question later:
// has anything happened to them since? inotify queues an event inside the very
// system call that changes a watched entry, so an empty queue proves that no
// change was made since the watch was set, by this or any other process.
// Anything doubtful counts as a change: any event at all, a full queue
// (IN_Q_OVERFLOW), a watch removed by the kernel (folder deleted, file system
// unmounted), and a change of the process's mount table (a file system mounted
// over a watched folder sends no inotify event).
// A watch that cannot be set (the user's watch limit, a missing entry, inotify
// unavailable, a network or FUSE file system, which other machines or a daemon
// change without an event here) is remembered as missing: covers() then says the path is not
// watched, and the caller proves it another way.
// add() may be called from several threads; the rest from one.
#pragma once

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>
#include <unordered_map>

namespace stowpad {

class ChangeWatch {
 public:
  // What to watch of an entry: a folder's entries (added, removed, renamed,
  // re-permissioned) and itself, or a file's bytes and attributes and itself.
  enum class Kind { folder, file };

  // What the queue held when it was last drained.
  struct Seen {
    bool anything = false;  // any event, a failed read, or the mount table changed
    bool overflow = false;  // the kernel dropped events (IN_Q_OVERFLOW)
  };

  // At most `maxWatches` watches: further ones fail as at the user's watch limit.
  // Starts inotify now; when that fails, nothing is ever covered.
  explicit ChangeWatch(std::size_t maxWatches);
  ~ChangeWatch();
  ChangeWatch(const ChangeWatch&) = delete;
  ChangeWatch& operator=(const ChangeWatch&) = delete;

  // Watches the entry at `path` (links are not followed; a folder must be one).
  // False when the watch could not be set.
  bool add(const std::string& path, Kind kind);
  // Whether `path` was watched by add().
  bool covers(const std::string& path) const;
  // False when inotify (or the mount table) could not be opened: nothing is covered.
  bool available() const noexcept { return inotify_ >= 0; }
  std::size_t size() const;

  // Drains the queue without blocking.
  Seen drain();

 private:
  mutable std::mutex mutex_;
  int inotify_ = -1;
  int mounts_ = -1;  // /proc/self/mountinfo: POLLPRI once the mount table changed
  std::size_t maxWatches_;
  std::unordered_map<std::string, int> watches_;  // path -> watch descriptor
};

}  // namespace stowpad
