// RememberedLibrary: the library a server opened last, handed out again only while
// it provably has not changed since it was read, so that a fresh opening could not
// find anything else. It rests on:
// - library.json: the descriptor it was read through stays open (its inode cannot be
//   reused), the file at the path is still that inode, and its size, modification
//   and change times are as they were;
// - the root (same resolved path, device, inode and times) and every folder the path
//   checks relied on (same device, inode and times): no entry below them was added,
//   removed, renamed or re-permissioned;
// - timestamps only when they were at least a settling interval (2 s) old when they
//   were read: a change within one tick of a timestamp could otherwise go unseen.
// Any doubt means a full opening. Memory: one library and its folder facts.
// Not synchronised: LibraryOpeningCaches guards it.
#pragma once

#include <sys/stat.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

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
  };

  // The start of an opening: the clock and the root, read before anything else.
  struct Start {
    std::int64_t at = 0;
    std::string resolvedRoot;
    struct stat rootFacts {};
    bool rootSeen = false;
  };

  explicit RememberedLibrary(std::int64_t settledNanoseconds) : settled_(settledNanoseconds) {}

  // The remembered library when its root is `absoluteRoot` and nothing it rests on
  // has changed; otherwise nothing, and it is forgotten.
  std::shared_ptr<const Library> reuse(const std::string& absoluteRoot);
  static Start begin(const std::string& absoluteRoot);
  // Keeps `library`, opened between `start` and now with `seen`, when everything it
  // rests on was settled at the start; forgets it otherwise.
  void remember(const std::string& absoluteRoot, const Start& start, Observations seen,
                std::shared_ptr<const Library> library);
  void forget() noexcept;

 private:
  struct FolderFacts {
    std::string path;
    dev_t device = 0;
    ino_t inode = 0;
    std::int64_t modified = 0;
    std::int64_t changed = 0;
  };

  std::int64_t settled_;
  std::string absoluteRoot_;
  std::string resolvedRoot_;
  std::string libraryFile_;
  fs::HeldFile file_;
  std::vector<FolderFacts> folders_;  // the root first
  std::shared_ptr<const Library> library_;
};

}  // namespace stowpad
