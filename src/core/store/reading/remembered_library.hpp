// RememberedLibrary: the library a server opened last, handed out again only while
// it provably has not changed since it was read, so that a fresh opening could not
// find anything else. It rests on:
// - inotify watches (ChangeWatch) on the root and library.json, set before the
//   opening read anything, and on every folder the path checks relied on, each set
//   before the checks looked at it: an empty queue proves that nothing below them
//   was added, removed, renamed or re-permissioned and library.json was not written
//   since. A check costs one poll, whatever the number of folders.
// - what inotify cannot see, checked cheaply on every reuse: the root resolving to
//   the same path and folder (a link or a folder above the root replaced), and
//   library.json at its path still the held inode with its size and times (the
//   descriptor it was read through stays open, so the inode cannot be reused).
// Without the watches (no inotify, a watch that could not be set, too many folders)
// it falls back to comparing the identity and times of the root and of every
// relied-on folder on each reuse, trusting timestamps only when they were at least
// a settling interval (2 s) old when read: a change within one tick of a timestamp
// could otherwise go unseen.
// Any doubt means a full opening. Memory: one library, its folder facts, and the
// watches (released when it is forgotten).
// Not synchronised: LibraryOpeningCaches guards it.
#pragma once

#include <sys/stat.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/store/reading/change_watch.hpp"
#include "core/store/reading/owned_path_checker.hpp"
#include "stowpad/platform/file_system.hpp"

namespace stowpad {

class Library;

class RememberedLibrary {
 public:
  // What one opening saw, filled in while it runs (Library::reload).
  struct Observations {
    std::string resolvedRoot;  // the root the checks resolved
    std::string libraryFile;   // the path library.json was read from
    fs::HeldFile file;
    std::vector<OwnedPathChecker::SeenFolder> folders;
    bool agree = true;
    ChangeWatch* watch = nullptr;  // the watch of Start, told of folders before they are looked at
  };

  // The start of an opening: the clock and the root, read before anything else.
  struct Start {
    std::int64_t at = 0;
    std::string resolvedRoot;
    struct stat rootFacts {};
    bool rootSeen = false;
    // Watching the root and library.json already; nothing when no watches are allowed.
    std::unique_ptr<ChangeWatch> watch;
  };

  // `maxWatches`: at most this many inotify watches per library (0: none).
  RememberedLibrary(std::int64_t settledNanoseconds, std::size_t maxWatches)
      : settled_(settledNanoseconds), maxWatches_(maxWatches) {}

  // The remembered library when its root is `absoluteRoot` and nothing it rests on
  // has changed; otherwise nothing, and it is forgotten.
  std::shared_ptr<const Library> reuse(const std::string& absoluteRoot);
  Start begin(const std::string& absoluteRoot) const;
  // Keeps `library`, opened between `start` and now with `seen`, when everything it
  // rests on is watched, or else was settled at the start; forgets it otherwise.
  void remember(const std::string& absoluteRoot, Start start, Observations seen,
                std::shared_ptr<const Library> library);
  void forget() noexcept;

  // Whether the library kept now is proved unchanged by watches (else by timestamps).
  bool watched() const noexcept { return watch_ != nullptr; }

 private:
  struct FolderFacts {
    std::string path;
    dev_t device = 0;
    ino_t inode = 0;
    std::int64_t modified = 0;
    std::int64_t changed = 0;
  };

  // Whether every folder of `seen`, the root and library.json are watched by `watch`.
  static bool covered(const ChangeWatch& watch, const std::string& resolvedRoot, const Observations& seen);
  bool rememberSettled(const Start& start, const Observations& seen);
  bool unchanged(const std::string& absoluteRoot);

  std::int64_t settled_;
  std::size_t maxWatches_;
  std::unique_ptr<ChangeWatch> watch_;  // nothing when kept by timestamps
  std::string absoluteRoot_;
  std::string resolvedRoot_;
  std::string libraryFile_;
  fs::HeldFile file_;
  std::vector<FolderFacts> folders_;  // the root first; only the root when watched
  std::shared_ptr<const Library> library_;
};

}  // namespace stowpad
