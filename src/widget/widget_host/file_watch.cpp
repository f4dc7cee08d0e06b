#include "file_watch.hpp"

#include <sys/inotify.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdint>
#include <cstring>

#include "stowpad/platform/error.hpp"
#include "stowpad/platform/file_system.hpp"

namespace stowpad::host {
namespace {

// A file is replaced atomically (moved into place), written in place, or
// removed; a folder on the way appears or vanishes; the watched folder itself
// goes away.
constexpr std::uint32_t kSelfEvents = IN_DELETE_SELF | IN_MOVE_SELF;
constexpr std::uint32_t kEvents = IN_CLOSE_WRITE | IN_MOVED_TO | IN_MOVED_FROM | IN_DELETE | IN_CREATE | IN_ATTRIB |
                                  kSelfEvents | IN_ONLYDIR;

bool isFolder(const std::string& path) {
  try {
    // Links to folders count: the user may keep the shared folder elsewhere.
    const std::string resolved = fs::resolveLinks(path);
    const std::optional<struct stat> facts = fs::entryFacts(resolved);
    return facts && S_ISDIR(facts->st_mode);
  } catch (const Error&) {
    return false;
  }
}

}  // namespace

FileWatch::FileWatch(std::vector<std::string> files) : files_(std::move(files)) {
  descriptor_ = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  if (descriptor_ < 0) throw Error::posix(errno, "inotify");
  arm();
}

FileWatch::~FileWatch() {
  disarm();
  if (descriptor_ >= 0) ::close(descriptor_);
}

void FileWatch::disarm() noexcept {
  for (const Watch& watch : watches_) ::inotify_rm_watch(descriptor_, watch.descriptor);
  watches_.clear();
}

void FileWatch::arm() {
  disarm();
  // The folder to watch for each file, and whether it is the file's own folder.
  std::vector<Watch> wanted;
  for (const std::string& file : files_) {
    std::string folder(fs::parentPath(file));
    bool fileFolder = true;
    while (!folder.empty() && folder != "/" && !isFolder(folder)) {
      folder = std::string(fs::parentPath(folder));
      fileFolder = false;
    }
    if (folder.empty()) folder = "/";
    const auto same = std::find_if(wanted.begin(), wanted.end(), [&](const Watch& w) { return w.folder == folder; });
    if (same != wanted.end()) same->fileFolder = same->fileFolder || fileFolder;
    else wanted.push_back({-1, folder, fileFolder});
  }
  for (Watch& watch : wanted) {
    watch.descriptor = ::inotify_add_watch(descriptor_, watch.folder.c_str(), kEvents);
    // An unreadable folder cannot tell us anything; the others still can.
    if (watch.descriptor >= 0) watches_.push_back(watch);
  }
}

bool FileWatch::matters(const Watch& watch, std::uint32_t mask, const char* name) const {
  if (mask & (kSelfEvents | IN_IGNORED)) return true;
  const std::string path = fs::join(watch.folder, name);
  for (const std::string& file : files_) {
    if (watch.fileFolder && path == file) return true;
    // A folder on the way to a file appeared or vanished.
    if (file.size() > path.size() && file.compare(0, path.size(), path) == 0 && file[path.size()] == '/') return true;
  }
  return false;
}

bool FileWatch::takeChanges() {
  alignas(inotify_event) std::array<char, 8192> buffer;
  bool changed = false;
  bool rearm = false;
  for (;;) {
    const ssize_t n = ::read(descriptor_, buffer.data(), buffer.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno == EAGAIN) break;
    if (n <= 0) {
      // The queue overflowed or broke: say something changed and start afresh.
      changed = rearm = true;
      break;
    }
    for (ssize_t at = 0; at < n;) {
      inotify_event event;
      std::memcpy(&event, buffer.data() + at, sizeof event);
      const char* name = event.len > 0 ? buffer.data() + at + sizeof(inotify_event) : "";
      at += static_cast<ssize_t>(sizeof(inotify_event) + event.len);
      if (event.mask & IN_Q_OVERFLOW) {
        changed = rearm = true;
        continue;
      }
      const int descriptor = event.wd;  // (a struct with a flexible array cannot be captured)
      const auto watch = std::find_if(watches_.begin(), watches_.end(),
                                      [descriptor](const Watch& w) { return w.descriptor == descriptor; });
      if (watch == watches_.end() || !matters(*watch, event.mask, name)) continue;
      changed = true;
      const bool folderChanged = (event.mask & (kSelfEvents | IN_IGNORED)) != 0 || (event.mask & IN_ISDIR) != 0 ||
                                 !watch->fileFolder;
      rearm = rearm || folderChanged;
    }
  }
  if (rearm) arm();
  return changed;
}

}  // namespace stowpad::host
