// OwnedPathChecker: checks many stored paths of one library at once with exactly
// the rules of LibraryPath::child, but cheaply: folders are examined once, and the
// entries of a folder that many records live in are settled by one listing of it:
// only links and entries of untold type can fail, and any name the listing does not
// settle is examined on its own.
// One checker per opening; not synchronised.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <functional>
#include <optional>
#include <unordered_map>
#include <vector>

#include "core/platform/helper_thread.hpp"
#include "core/store/reading/change_watch.hpp"
#include "core/store/reading/folder_name_set.hpp"
#include "stowpad/platform/safe_path.hpp"

namespace stowpad {

// What a listing of one folder tells the checks: whether entries of the folder can be
// examined at all (search permission), and the names whose examination could fail,
// links and entries of a type the listing did not tell. Every other name passes
// without a lookup: it is a file or folder of the listing, or it is missing, and
// either is accepted as a leaf. Immutable once built.
struct FolderListing {
  bool searchable = false;
  std::unordered_map<std::string, unsigned char> special;  // name -> d_type (DT_LNK or DT_UNKNOWN)
  // Every name of the folder, kept only for checks that tell whether entries exist.
  std::optional<FolderNameSet> names;
  std::size_t bytes = 0;  // memory held, roughly

  // The d_type of `name` when it is special.
  std::optional<unsigned char> specialType(std::string_view name) const;
};

// Folder listings kept from one opening or save of a library to the next (a server
// reopening it on every request, a writer saving it again and again). A listing is
// used again only while its folder's device, inode, modification and change times
// are unchanged and its last change was settled (2 s old) when it was read: a
// change within one clock tick of the timestamps could otherwise go unseen. Reading
// a folder of 10k entries costs about 4 ms of a 20 ms MCP call at 10k records.
// Bounded in folders and bytes. Safe to share between threads.
class FolderListingMemory {
 public:
  static constexpr std::size_t kMaxFolders = 4096;
  static constexpr std::size_t kMaxBytes = 64u << 20;

  // The listing kept for the folder at `path` whose facts (fstat) are `facts`, when
  // it is still valid.
  std::shared_ptr<const FolderListing> find(const std::string& path, const struct stat& facts) const;
  // Keeps `listing`, read at `listedAt` (ns, realtime) from the folder with `facts`.
  void keep(const std::string& path, const struct stat& facts, std::int64_t listedAt,
            std::shared_ptr<const FolderListing> listing);

 private:
  struct Entry {
    dev_t device = 0;
    ino_t inode = 0;
    std::int64_t modified = 0;
    std::int64_t changed = 0;
    std::shared_ptr<const FolderListing> listing;
  };
  mutable std::mutex mutex_;
  std::unordered_map<std::string, Entry> entries_;
  std::size_t bytes_ = 0;
};

class OwnedPathChecker {
 public:
  // `resolvedRoot`: the root, standardized and with its links resolved. With
  // `memory`, folder listings are kept there for the next check of the library and
  // used again while their folders provably have not changed.
  //
  // What check() returns: an opening needs only the paths checked (a missing file is
  // accepted there), a save also needs to know that each file exists.
  enum class Presence { untold, told };
  explicit OwnedPathChecker(std::string resolvedRoot, FolderListingMemory* memory = nullptr,
                            Presence presence = Presence::untold)
      : root_(std::move(resolvedRoot)), memory_(memory), tellsPresence_(presence == Presence::told) {}
  OwnedPathChecker(const OwnedPathChecker&) = delete;
  OwnedPathChecker& operator=(const OwnedPathChecker&) = delete;
  ~OwnedPathChecker() { awaitPrefetch(); }

  // Throws as LibraryPath::child would for `folder` + "/" + `name` (`folder` may be
  // empty, then `name` alone is the relative path). With Presence::told, returns
  // whether the entry exists; otherwise false only when it is known to be missing.
  bool check(std::string_view folder, std::string_view name);
  // The same for a `name` already known to pass safe_path::isComponent (checked while
  // its bytes were at hand): the fast way then never reads them again.
  bool checkComponent(std::string_view folder, std::string_view name);
  bool check(std::string_view relativePath) {
    // Split at the last slash: the same path, and checks of many names in one folder
    // take the fast way.
    const std::size_t slash = relativePath.rfind('/');
    if (slash == std::string_view::npos || slash == 0) return check({}, relativePath);
    return check(relativePath.substr(0, slash), relativePath.substr(slash + 1));
  }

  // What a check relied on of one folder below the root: its identity and times,
  // taken before any of its entries was examined or listed.
  struct SeenFolder {
    std::string relative;
    dev_t device = 0;
    ino_t inode = 0;
    std::int64_t modified = 0;
    std::int64_t changed = 0;
  };
  // From now on, every folder the checks rely on is added to `into` (once), and,
  // with `watch`, watched there before it is first looked at: a change made after
  // the look is then seen by the watch. Set before the first check or prefetch.
  void observeFolders(std::vector<SeenFolder>* into, ChangeWatch* watch = nullptr) {
    observed_ = into;
    watch_ = watch;
  }
  // False when two looks at one folder disagreed (it changed while being checked).
  bool observationsAgree() const {
    std::lock_guard lock(observedMutex_);
    return observationsAgree_;
  }

  // For an opening of a library.json of `libraryFileBytes` large enough to repay a
  // helper thread: reads the listing of `folder` (one component below the root) now,
  // on that thread, so that it overlaps whatever the caller does until the first
  // check(). A folder that cannot be listed is examined entry by entry as usual; the
  // first check(), and the destructor, wait for the helper.
  void prefetchListing(std::string_view folder, std::size_t libraryFileBytes);

 private:
  struct Examined {
    safe_path::EntryState state;
    int error;
  };
  struct Folder {
    std::size_t lookups = 0;
    bool listed = false;
    std::shared_ptr<const FolderListing> listing;  // nothing when it could not be listed
  };

  Examined examine(std::string_view relative, bool folderRelied = false) const;
  // What the folder's listing alone tells of `name`: whether it exists, or nothing
  // when the name has to be examined on its own.
  static std::optional<bool> settledByListing(const Folder& folder, std::string_view name);
  // The same for `name` in the folder of the last check, when that is `folder`.
  std::optional<bool> inLastFolder(std::string_view folder, std::string_view name) const;
  void observe(std::string_view relative, const struct stat& facts) const;
  Examined examineLeaf(std::string_view parent, std::string_view name, std::string_view relative);
  void list(std::string_view parent, Folder& folder) const;

  void awaitPrefetch();

  std::string root_;
  FolderListingMemory* memory_;
  bool tellsPresence_;
  std::vector<SeenFolder>* observed_ = nullptr;
  ChangeWatch* watch_ = nullptr;  // safe to use from the prefetch thread
  mutable std::mutex observedMutex_;  // the prefetch thread observes too
  mutable bool observationsAgree_ = true;
  mutable std::unordered_map<std::string, std::size_t> observedIndex_;  // into *observed_
  HelperThread prefetch_;
  // The folder of the last two-part check whose folders all exist, and its listing
  // entry: checks of further names in it skip the folder lookups.
  std::string lastFolder_;
  Folder* lastFolderEntry_ = nullptr;
  std::string relative_;  // scratch: the relative path being built
  std::string absolute_;  // scratch
  // Looked up by string_view: a check allocates nothing for folders already seen.
  struct NameHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view name) const noexcept { return std::hash<std::string_view>{}(name); }
  };
  template <typename Value>
  using ByName = std::unordered_map<std::string, Value, NameHash, std::equal_to<>>;
  ByName<Examined> folders_;                   // middle components
  ByName<std::unique_ptr<Folder>> listings_;  // by folder ("" = root)
};

}  // namespace stowpad
