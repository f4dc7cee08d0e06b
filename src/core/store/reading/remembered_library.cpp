/*
 * Keeps the library opened last and hands the same object out again while the disk shows no change
 * to what it was read from. Library::openShared asks reuse first; on a miss, begin records the
 * time, the watches and the root's facts, the opening collects its observations, and remember
 * keeps the result if the two fit together. The proof is either a set of watches covering every
 * folder used, or the folders' own facts; the root and library.json are compared in both cases.
 * The methods take no lock themselves: openShared holds libraryMutex around them.
 */
#include "core/store/reading/remembered_library.hpp"

#include <time.h>

#include <algorithm>

#include "core/store/reading/library_opening_state.hpp"
#include "stowpad/store/library.hpp"

namespace stowpad {

namespace {

std::int64_t nanoseconds(const timespec& t) { return static_cast<std::int64_t>(t.tv_sec) * 1'000'000'000 + t.tv_nsec; }

// The change time counts too, because a program can set the modification time back but doing so
// moves the change time.
std::int64_t lastChange(const struct stat& facts) {
  return std::max(nanoseconds(facts.st_mtim), nanoseconds(facts.st_ctim));
}

bool sameFolder(const std::string& path, dev_t device, ino_t inode, std::int64_t modified, std::int64_t changed) {
  struct stat now {};
  return fs::entryFactsErrno(path, now) == 0 && S_ISDIR(now.st_mode) && now.st_dev == device &&
         now.st_ino == inode && nanoseconds(now.st_mtim) == modified && nanoseconds(now.st_ctim) == changed;
}

}  // namespace

RememberedLibrary::Start RememberedLibrary::begin(const std::string& absoluteRoot) const {
  Start start;
  timespec now {};
  ::clock_gettime(CLOCK_REALTIME, &now);
  // Taken before any facts are read, so a later change gets a time past this one and cannot pass
  // for settled.
  start.at = nanoseconds(now);
  start.resolvedRoot = fs::resolveLinks(absoluteRoot);
  // The watches before anything is read: a change made after a look is then queued.
  if (maxWatches_ > 0) {
    start.watch = std::make_unique<ChangeWatch>(maxWatches_);
    start.watch->add(start.resolvedRoot, ChangeWatch::Kind::folder);
    start.watch->add(fs::join(start.resolvedRoot, library_layout::kLibraryFileName), ChangeWatch::Kind::file);
  }
  // A root that fails here does not stop the opening; remember just declines to keep its result.
  start.rootSeen = fs::entryFactsErrno(start.resolvedRoot, start.rootFacts) == 0 && S_ISDIR(start.rootFacts.st_mode);
  return start;
}

// Callers that still share the library keep it alive; only this object's hold on it ends.
void RememberedLibrary::forget() noexcept {
  library_.reset();
  watch_.reset();
  file_ = fs::HeldFile();
  folders_.clear();
  absoluteRoot_.clear();
  resolvedRoot_.clear();
  libraryFile_.clear();
}

// One folder without a watch is enough to say no, since a change there would go unreported.
bool RememberedLibrary::covered(const ChangeWatch& watch, const std::string& resolvedRoot, const Observations& seen) {
  if (!watch.available() || !watch.covers(resolvedRoot) || !watch.covers(seen.libraryFile)) return false;
  return std::all_of(seen.folders.begin(), seen.folders.end(), [&](const OwnedPathChecker::SeenFolder& folder) {
    return watch.covers(folder.relative.empty() ? resolvedRoot : fs::join(resolvedRoot, folder.relative));
  });
}

// Without watches: keeps the facts of every folder, when all of them, the root's and
// library.json's were settled at the start.
bool RememberedLibrary::rememberSettled(const Start& start, const Observations& seen) {
  // If settled_ is 2'000'000'000, a change 1.5 s before the start is too recent and one 3 s before
  // it is accepted.
  const auto settledAt = [&](const struct stat& facts) { return start.at - lastChange(facts) >= settled_; };
  if (!settledAt(start.rootFacts) || !settledAt(seen.file.factsWhenOpened())) return false;
  folders_.reserve(seen.folders.size() + 1);
  for (const OwnedPathChecker::SeenFolder& folder : seen.folders) {
    // The folders added so far stay in folders_ here; remember clears them.
    if (start.at - std::max(folder.modified, folder.changed) < settled_) return false;
    folders_.push_back({folder.relative.empty() ? start.resolvedRoot : fs::join(start.resolvedRoot, folder.relative),
                        folder.device, folder.inode, folder.modified, folder.changed});
  }
  return true;
}

void RememberedLibrary::remember(const std::string& absoluteRoot, Start start, Observations seen,
                                 std::shared_ptr<const Library> library) {
  // Forgetting first means that each early return below leaves nothing to reuse, rather than an
  // older library.
  forget();
  // Everything must be what the opening itself used.
  if (!start.rootSeen || !seen.agree || !seen.file.isOpen() || seen.resolvedRoot != start.resolvedRoot ||
      seen.libraryFile != fs::join(start.resolvedRoot, library_layout::kLibraryFileName)) {
    return;
  }
  // The root is compared on every reuse: a folder moved over it from above is no event.
  folders_.push_back({start.resolvedRoot, start.rootFacts.st_dev, start.rootFacts.st_ino,
                      nanoseconds(start.rootFacts.st_mtim), nanoseconds(start.rootFacts.st_ctim)});
  // With full watches folders_ holds the root alone; otherwise rememberSettled adds every folder
  // seen.
  if (start.watch != nullptr && covered(*start.watch, start.resolvedRoot, seen)) {
    watch_ = std::move(start.watch);
  } else if (!rememberSettled(start, seen)) {
    folders_.clear();
    return;
  }
  absoluteRoot_ = absoluteRoot;
  resolvedRoot_ = start.resolvedRoot;
  libraryFile_ = std::move(seen.libraryFile);
  file_ = std::move(seen.file);
  library_ = std::move(library);
}

bool RememberedLibrary::unchanged(const std::string& absoluteRoot) {
  // Links are resolved again because one on the way to the root may now point elsewhere while the
  // old folder is untouched.
  if (absoluteRoot != absoluteRoot_ || fs::resolveLinks(absoluteRoot) != resolvedRoot_) return false;
  if (watch_ != nullptr && watch_->drain().anything) return false;
  // The root and the folders first: a new library.json is renamed into the root.
  for (const FolderFacts& folder : folders_) {
    if (!sameFolder(folder.path, folder.device, folder.inode, folder.modified, folder.changed)) return false;
  }
  // Also with watches: a write through a shared mapping queues no event.
  const struct stat& then = file_.factsWhenOpened();
  // Two looks are needed: the one by path shows that the name still leads to the same file, the
  // one through the descriptor shows that its size and times are the same. Holding the file open
  // also keeps its inode number from being given to a new file.
  struct stat atPath {};
  struct stat held {};
  return fs::entryFactsErrno(libraryFile_, atPath) == 0 && atPath.st_dev == then.st_dev &&
         atPath.st_ino == then.st_ino && ::fstat(file_.descriptor(), &held) == 0 && held.st_size == then.st_size &&
         nanoseconds(held.st_mtim) == nanoseconds(then.st_mtim) && nanoseconds(held.st_ctim) == nanoseconds(then.st_ctim);
}

std::shared_ptr<const Library> RememberedLibrary::reuse(const std::string& absoluteRoot) {
  if (!library_) return nullptr;
  if (!unchanged(absoluteRoot)) {
    // Once the proof has failed it is dropped, so a later call cannot succeed on what is left of
    // it.
    forget();
    return nullptr;
  }
  return library_;
}

}  // namespace stowpad


namespace stowpad {

std::shared_ptr<const Library> Library::openShared(const std::string& root, LibraryOpeningCaches* caches) {
  if (caches == nullptr) return std::make_shared<const Library>(root, Opening::existing);
  LibraryOpeningCaches::State& state = caches->state();
  // Held for the whole opening, because observing has room for one opening at a time. Callers
  // sharing these caches wait, and may then reuse the result. The mutex is not recursive, so
  // nothing the constructor reaches may lock it again.
  std::lock_guard lock(state.libraryMutex);
  const std::string absolute = fs::absolutePath(root);
  if (std::shared_ptr<const Library> library = state.remembered.reuse(absolute)) return library;
  RememberedLibrary::Start start = state.remembered.begin(absolute);
  state.observing.emplace();
  // A borrowed pointer: start owns the watch and outlives the opening, and observing is reset on
  // both ways out.
  state.observing->watch = start.watch.get();
  std::shared_ptr<const Library> library;
  try {
    library = std::make_shared<const Library>(root, Opening::existing, caches);
  } catch (...) {
    state.observing.reset();
    throw;
  }
  // The caller gets the library even when remember declines to keep it.
  state.remembered.remember(absolute, std::move(start), std::move(*state.observing), library);
  state.observing.reset();
  return library;
}

}  // namespace stowpad
