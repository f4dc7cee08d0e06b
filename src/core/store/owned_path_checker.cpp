#include "core/store/owned_path_checker.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <time.h>

#include <algorithm>
#include <climits>
#include <atomic>
#include <mutex>
#include <cstdint>
#include <functional>

#include "stowpad/platform/file_system.hpp"
#include "stowpad/platform/error.hpp"

namespace stowpad {

namespace {

using safe_path::EntryState;

// Below this many lookups in one folder, examining each entry is cheaper than listing.
constexpr std::size_t kListingThreshold = 16;

std::uint32_t hashName(std::string_view name) {
  return static_cast<std::uint32_t>(std::hash<std::string_view>{}(name));
}

}  // namespace

OwnedPathChecker::Examined OwnedPathChecker::examine(std::string_view relative, bool folderRelied) const {
  struct stat facts {};
  const int error = fs::entryFactsErrno(fs::join(root_, relative), facts);
  if (error == ENOENT) return {EntryState::missing, 0};
  if (error != 0) return {EntryState::failed, error};
  if (S_ISLNK(facts.st_mode)) return {EntryState::symbolicLink, 0};
  if (folderRelied && S_ISDIR(facts.st_mode)) observe(relative, facts);
  return {S_ISDIR(facts.st_mode) ? EntryState::presentDirectory : EntryState::present, 0};
}

namespace {
std::int64_t nanosecondsOf(const timespec& t) { return static_cast<std::int64_t>(t.tv_sec) * 1'000'000'000 + t.tv_nsec; }
}  // namespace

void OwnedPathChecker::observe(std::string_view relative, const struct stat& facts) const {
  if (observed_ == nullptr) return;
  std::lock_guard lock(observedMutex_);
  const SeenFolder seen{std::string(relative), facts.st_dev, facts.st_ino, nanosecondsOf(facts.st_mtim),
                        nanosecondsOf(facts.st_ctim)};
  const auto [found, added] = observedIndex_.try_emplace(seen.relative, observed_->size());
  if (added) {
    observed_->push_back(seen);
    return;
  }
  const SeenFolder& earlier = (*observed_)[found->second];
  if (earlier.device != seen.device || earlier.inode != seen.inode || earlier.modified != seen.modified ||
      earlier.changed != seen.changed) {
    observationsAgree_ = false;
  }
}

namespace {

// Folders with fewer entries are listed afresh every time.
constexpr std::size_t kRememberListingsFrom = 1024;
// A listing is used again only when the folder's last change lies at least this far
// before the moment it was read: a change within one clock tick of the folder's
// timestamps could otherwise go unseen.
constexpr std::int64_t kSettledNanoseconds = 2'000'000'000;

std::int64_t nanoseconds(const timespec& t) { return static_cast<std::int64_t>(t.tv_sec) * 1'000'000'000 + t.tv_nsec; }

}  // namespace

// The last large listing read in this process, for the next opening of the same
// library (a server reopens it on every request). It stands only while the folder
// provably has not changed: same device, inode, modification and change times.
void OwnedPathChecker::list(std::string_view parent, Folder& folder) const {
  folder.listed = true;
  const std::string path = parent.empty() ? root_ : fs::join(root_, parent);
  const int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return;  // no listing: every entry is examined on its own
  struct stat facts {};
  const bool remembering = remembered_ != nullptr;
  const bool hasFacts = (remembering || observed_ != nullptr) && ::fstat(fd, &facts) == 0;
  if (hasFacts) observe(parent, facts);
  if (remembering && hasFacts) {
    RememberedListing& remembered = *remembered_;
    std::lock_guard lock(remembered.mutex);
    if (remembered.path == path && remembered.device == facts.st_dev && remembered.inode == facts.st_ino &&
        remembered.modified == nanoseconds(facts.st_mtim) && remembered.changed == nanoseconds(facts.st_ctim) &&
        remembered.listedAt - std::max(remembered.modified, remembered.changed) >= kSettledNanoseconds) {
      folder.names = remembered.folder.names;
      folder.slots = remembered.folder.slots;
      ::close(fd);
      return;
    }
  }
  timespec now {};
  ::clock_gettime(CLOCK_REALTIME, &now);
  DIR* dir = ::fdopendir(fd);
  if (dir == nullptr) {
    ::close(fd);
    return;
  }
  std::vector<Folder::Slot> entries;
  while (const dirent* entry = ::readdir(dir)) {
    const std::string_view name(entry->d_name);
    Folder::Slot slot;
    slot.offset = static_cast<std::uint32_t>(folder.names.size());
    slot.length = static_cast<std::uint32_t>(name.size());
    slot.hash = hashName(name);
    slot.type = entry->d_type;
    slot.used = true;
    folder.names.append(name);
    entries.push_back(slot);
    if (folder.names.size() > UINT32_MAX / 2) break;  // absurd listing: the rest is examined one by one
  }
  ::closedir(dir);
  std::size_t capacity = 16;
  while (capacity < entries.size() * 2) capacity *= 2;
  folder.slots.assign(capacity, Folder::Slot{});
  for (const auto& entry : entries) {
    std::size_t at = entry.hash & (capacity - 1);
    while (folder.slots[at].used) at = (at + 1) & (capacity - 1);
    folder.slots[at] = entry;
  }
  if (remembering && entries.size() >= kRememberListingsFrom && facts.st_ino != 0) {
    RememberedListing& remembered = *remembered_;
    std::lock_guard lock(remembered.mutex);
    remembered.path = path;
    remembered.device = facts.st_dev;
    remembered.inode = facts.st_ino;
    remembered.modified = nanoseconds(facts.st_mtim);
    remembered.changed = nanoseconds(facts.st_ctim);
    remembered.listedAt = nanoseconds(now);
    remembered.folder.names = folder.names;
    remembered.folder.slots = folder.slots;
  }
}

std::optional<unsigned char> OwnedPathChecker::Folder::find(std::string_view name) const {
  if (slots.empty()) return std::nullopt;
  const std::uint32_t hash = hashName(name);
  const std::size_t mask = slots.size() - 1;
  for (std::size_t at = hash & mask;; at = (at + 1) & mask) {
    const Slot& slot = slots[at];
    if (!slot.used) return std::nullopt;
    if (slot.hash == hash && std::string_view(names).substr(slot.offset, slot.length) == name) return slot.type;
  }
}

OwnedPathChecker::Examined OwnedPathChecker::examineLeaf(std::string_view parent, std::string_view name,
                                                         std::string_view relative) {
  auto found = listings_.find(parent);
  if (found == listings_.end()) found = listings_.emplace(std::string(parent), std::make_unique<Folder>()).first;
  Folder& folder = *found->second;
  if (!folder.listed && ++folder.lookups > kListingThreshold) list(parent, folder);
  if (folder.listed) {
    if (const auto type = folder.find(name)) {
      switch (*type) {
        case DT_LNK: return {EntryState::symbolicLink, 0};
        case DT_DIR: return {EntryState::presentDirectory, 0};
        case DT_UNKNOWN: break;
        default: return {EntryState::present, 0};
      }
    }
  }
  return examine(relative);
}

void OwnedPathChecker::prefetchListing(std::string_view folder) {
  awaitPrefetch();
  auto& slot = listings_[std::string(folder)];
  if (!slot) slot = std::make_unique<Folder>();
  Folder* target = slot.get();
  const std::string name(folder);
  prefetch_ = std::thread([this, target, name] {
    try {
      list(name, *target);
    } catch (...) {
      // Out of memory: leave the folder to be examined entry by entry.
      target->names.clear();
      target->slots.clear();
    }
  });
}

void OwnedPathChecker::awaitPrefetch() {
  if (prefetch_.joinable()) prefetch_.join();
}

void OwnedPathChecker::check(std::string_view folder, std::string_view name) {
  awaitPrefetch();
  // The whole relative path, for messages and the component rules.
  relative_.assign(folder);
  if (!folder.empty()) relative_.push_back('/');
  relative_.append(name);
  const std::string_view whole(relative_);

  // Validate every component before examining any, as LibraryPath::child does.
  if (!safe_path::isRelativePath(whole)) throw Error::file(FileErrorKind::writeInvalidFileName, whole);

  for (std::size_t end = 0;; ++end) {
    end = whole.find('/', end);
    const std::string_view prefix = whole.substr(0, end);
    Examined examined;
    if (end == std::string_view::npos) {
      const std::size_t lastSlash = whole.rfind('/');
      const std::string_view parent = lastSlash == std::string_view::npos ? std::string_view{} : whole.substr(0, lastSlash);
      examined = examineLeaf(parent, whole.substr(lastSlash + 1), whole);  // npos + 1 == 0
    } else {
      auto found = folders_.find(prefix);
      if (found == folders_.end()) found = folders_.emplace(std::string(prefix), examine(prefix, true)).first;
      examined = found->second;
    }
    if (examined.state == EntryState::symbolicLink || examined.state == EntryState::failed) {
      absolute_ = fs::join(root_, prefix);
      safe_path::requireAcceptable(examined.state, examined.error, absolute_);
    }
    // Below a missing entry nothing exists either; the leaf ends the path.
    if (examined.state == EntryState::missing || end == std::string_view::npos) return;
  }
}

}  // namespace stowpad
