// StagingFolder: a fresh folder named prefix + a new UUID inside a given folder, in
// which an operation builds its result. Unless it was published (moved into place)
// or kept, it is removed with its content when the object goes away, so a failed
// operation leaves nothing behind. While the object lives it holds an exclusive
// advisory lock (flock) on the folder, released only once the folder has left its
// staging name (published or removed) or the object goes: a folder of this kind
// that nobody holds was left by a process that died, and removeStale() may take it.
// Not synchronised: one thread at a time.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "stowpad/platform/error.hpp"

namespace stowpad::fs {

class StagingFolder {
 public:
  // Creates parent/prefix+UUID and locks it; the parent must exist (it is not
  // created). Throws the creation's error. On a file system that keeps no locks the
  // folder is made all the same, unlocked (and removeStale() then never takes it).
  StagingFolder(const std::string& parent, std::string_view prefix);
  StagingFolder(const StagingFolder&) = delete;
  StagingFolder& operator=(const StagingFolder&) = delete;
  // Removes the folder with its content unless published or kept; errors are ignored.
  ~StagingFolder();

  const std::string& path() const noexcept { return path_; }

  // Moves the folder to `destination` (fs::moveItem: never replacing anything). On
  // failure it stays the staging folder and the error propagates.
  void publish(const std::string& destination);
  // The folder was moved to `location` by someone else (the system trash): it is
  // looked for there from now on.
  void relocated(std::string location) { path_ = std::move(location); }
  // The folder stays where it is, whatever happens.
  void keep() noexcept { owned_ = false; }
  // Removes the folder with its content now; the removal's error propagates and the
  // folder then stays owned.
  void remove();

  // A staging folder of an earlier process found by removeStale(): removed, or left
  // in place with the removal's failure.
  struct Stale {
    std::string path;
    std::optional<Error> failure;
  };
  using StaleFound = std::function<void(const Stale&)>;

  // Removes the folders in `parent` named exactly `prefix` + a UUID that no live
  // StagingFolder holds (their lock can be taken at once), without following links
  // (a link of that name, or one inside such a folder, is never followed; a link of
  // that name is left alone). Each one is handed to `found` (when given) after the
  // attempt. A folder whose lock is held or cannot be taken stays untouched. Never
  // throws for a single folder; an unreadable `parent` means nothing is removed.
  static void removeStale(const std::string& parent, std::string_view prefix, const StaleFound& found = {});

 private:
  void releaseLock() noexcept;

  std::string path_;
  bool owned_ = true;
  int lock_ = -1;  // the folder opened and flocked, or -1
};

}  // namespace stowpad::fs
