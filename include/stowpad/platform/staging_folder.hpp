// StagingFolder: a fresh folder named prefix + a new UUID inside a given folder, in
// which an operation builds its result. Unless it was published (moved into place)
// or kept, it is removed with its content when the object goes away, so a failed
// operation leaves nothing behind. Not synchronised: one thread at a time.
#pragma once

#include <string>
#include <string_view>

namespace stowpad::fs {

class StagingFolder {
 public:
  // Creates parent/prefix+UUID; the parent must exist (it is not created). Throws the
  // creation's error.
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

 private:
  std::string path_;
  bool owned_ = true;
};

}  // namespace stowpad::fs
