#include "core/store/reading/owned_path_checker.hpp"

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

#include "core/store/reading/library_reading.hpp"
#include "stowpad/platform/file_system.hpp"
#include "stowpad/platform/error.hpp"

namespace stowpad {

namespace {

using safe_path::EntryState;

// Below this many lookups in one folder, examining each entry is cheaper than listing.
constexpr std::size_t kListingThreshold = 16;


}  // namespace

OwnedPathChecker::Examined OwnedPathChecker::examine(std::string_view relative, bool folderRelied) const {
  const std::string path = fs::join(root_, relative);
  if (folderRelied && watch_ != nullptr) watch_->add(path, ChangeWatch::Kind::folder);
  const safe_path::Entry entry = safe_path::examine(path);
  if (folderRelied && entry.state == EntryState::presentDirectory) observe(relative, entry.facts);
  return {entry.state, entry.error};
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

// A listing is used again only when the folder's last change lies at least this far
// before the moment it was read: a change within one clock tick of the folder's
// timestamps could otherwise go unseen.
constexpr std::int64_t kSettledNanoseconds = 2'000'000'000;

std::int64_t nanoseconds(const timespec& t) { return static_cast<std::int64_t>(t.tv_sec) * 1'000'000'000 + t.tv_nsec; }

std::size_t costOf(const FolderListing& listing) { return listing.bytes + 128; }

}  // namespace

std::shared_ptr<const FolderListing> FolderListingMemory::find(const std::string& path, const struct stat& facts) const {
  std::lock_guard lock(mutex_);
  const auto found = entries_.find(path);
  if (found == entries_.end()) return nullptr;
  const Entry& entry = found->second;
  if (entry.device != facts.st_dev || entry.inode != facts.st_ino || entry.modified != nanoseconds(facts.st_mtim) ||
      entry.changed != nanoseconds(facts.st_ctim)) {
    return nullptr;
  }
  return entry.listing;
}

void FolderListingMemory::keep(const std::string& path, const struct stat& facts, std::int64_t listedAt,
                               std::shared_ptr<const FolderListing> listing) {
  const std::int64_t modified = nanoseconds(facts.st_mtim);
  const std::int64_t changed = nanoseconds(facts.st_ctim);
  std::lock_guard lock(mutex_);
  if (const auto found = entries_.find(path); found != entries_.end()) {
    bytes_ -= costOf(*found->second.listing);
    entries_.erase(found);
  }
  // Only a settled folder's listing can be trusted again.
  if (listedAt - std::max(modified, changed) < kSettledNanoseconds) return;
  const std::size_t cost = costOf(*listing);
  if (entries_.size() >= kMaxFolders || bytes_ + cost > kMaxBytes) {
    entries_.clear();
    bytes_ = 0;
  }
  if (cost > kMaxBytes) return;
  bytes_ += cost;
  entries_.emplace(path, Entry{facts.st_dev, facts.st_ino, modified, changed, std::move(listing)});
}

// Lists a folder, or takes its listing from the memory while the folder provably has
// not changed.
void OwnedPathChecker::list(std::string_view parent, Folder& folder) const {
  folder.listed = true;
  const std::string path = parent.empty() ? root_ : fs::join(root_, parent);
  if (watch_ != nullptr) watch_->add(path, ChangeWatch::Kind::folder);
  const int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return;  // no listing: every entry is examined on its own
  struct stat facts {};
  const bool hasFacts = (memory_ != nullptr || observed_ != nullptr) && ::fstat(fd, &facts) == 0;
  if (hasFacts) observe(parent, facts);
  if (memory_ != nullptr && hasFacts) {
    auto kept = memory_->find(path, facts);
    if (kept && (kept->names || !tellsPresence_)) {
      folder.listing = std::move(kept);
      ::close(fd);
      return;
    }
  }
  timespec now {};
  ::clock_gettime(CLOCK_REALTIME, &now);
  const std::unique_ptr<DIR, int (*)(DIR*)> dir(::fdopendir(fd), ::closedir);  // closed on every way out
  if (dir == nullptr) {
    ::close(fd);
    return;
  }
  auto listing = std::make_shared<FolderListing>();
  // Without search permission every entry fails its examination: all are looked up.
  listing->searchable = ::faccessat(AT_FDCWD, path.c_str(), X_OK, AT_EACCESS) == 0;
  if (tellsPresence_) listing->names.emplace();
  while (const dirent* entry = ::readdir(dir.get())) {
    const std::string_view name(entry->d_name);
    if (name == "." || name == "..") continue;
    if (listing->names) listing->names->add(name);
    if (entry->d_type != DT_LNK && entry->d_type != DT_UNKNOWN) continue;
    listing->special.emplace(name, entry->d_type);
    listing->bytes += name.size() + 64;
  }
  if (listing->names) listing->bytes += listing->names->bytes();
  if (memory_ != nullptr && hasFacts) memory_->keep(path, facts, nanoseconds(now), listing);
  folder.listing = std::move(listing);
}

std::optional<unsigned char> FolderListing::specialType(std::string_view name) const {
  if (special.empty()) return std::nullopt;
  const auto found = special.find(std::string(name));
  if (found == special.end()) return std::nullopt;
  return found->second;
}

OwnedPathChecker::Examined OwnedPathChecker::examineLeaf(std::string_view parent, std::string_view name,
                                                         std::string_view relative) {
  auto found = listings_.find(parent);
  if (found == listings_.end()) found = listings_.emplace(std::string(parent), std::make_unique<Folder>()).first;
  Folder& folder = *found->second;
  // With a memory of listings, a folder's kept listing costs one open: cheaper than
  // examining even a few entries one by one.
  if (!folder.listed && (memory_ != nullptr || ++folder.lookups > kListingThreshold)) list(parent, folder);
  if (const auto exists = settledByListing(folder, name)) {
    return {*exists ? EntryState::present : EntryState::missing, 0};
  }
  if (folder.listing && folder.listing->searchable && name.size() <= NAME_MAX &&
      folder.listing->specialType(name) == DT_LNK) {
    return {EntryState::symbolicLink, 0};
  }
  return examine(relative);
}

std::optional<bool> OwnedPathChecker::settledByListing(const Folder& folder, std::string_view name) {
  // A name longer than a file name can be fails its examination: looked up as usual.
  if (!folder.listing || !folder.listing->searchable || name.size() > NAME_MAX) return std::nullopt;
  if (folder.listing->specialType(name)) return std::nullopt;
  // A file or folder of the listing, or missing: an opening accepts either.
  if (!folder.listing->names || folder.listing->names->contains(name)) return true;
  // A name the set could not enter is not known to be missing: examined on its own.
  if (!folder.listing->names->complete()) return std::nullopt;
  return false;
}

void OwnedPathChecker::prefetchListing(std::string_view folder, std::size_t libraryFileBytes) {
  awaitPrefetch();
  auto& slot = listings_[std::string(folder)];
  if (!slot) slot = std::make_unique<Folder>();
  Folder* target = slot.get();
  const std::string name(folder);
  // Without a helper the folder is listed when a check first needs it, as any other.
  prefetch_.start(libraryFileBytes, library_reading::kPrefetchListingAbove + 1, [this, target, name] {
    try {
      list(name, *target);
    } catch (...) {
      // Out of memory: leave the folder to be examined entry by entry.
      target->listing.reset();
    }
  });
}

void OwnedPathChecker::awaitPrefetch() { prefetch_.join(); }

std::optional<bool> OwnedPathChecker::inLastFolder(std::string_view folder, std::string_view name) const {
  // Most records live in one folder: once its components were accepted, a further
  // safe name in it is settled by its listing alone.
  if (lastFolderEntry_ == nullptr || folder.empty() || folder != lastFolder_ || !lastFolderEntry_->listed) {
    return std::nullopt;
  }
  return settledByListing(*lastFolderEntry_, name);
}

bool OwnedPathChecker::checkComponent(std::string_view folder, std::string_view name) {
  awaitPrefetch();
  if (const auto exists = inLastFolder(folder, name)) return *exists;
  return check(folder, name);
}

bool OwnedPathChecker::check(std::string_view folder, std::string_view name) {
  awaitPrefetch();
  if (safe_path::isComponent(name)) {
    if (const auto exists = inLastFolder(folder, name)) return *exists;
  }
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
      if (!folder.empty() && parent == folder) {
        lastFolder_.assign(folder);
        lastFolderEntry_ = listings_.find(parent)->second.get();
      }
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
    if (examined.state == EntryState::missing) return false;
    if (end == std::string_view::npos) return true;
  }
}

}  // namespace stowpad
