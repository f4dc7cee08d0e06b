// FileWatch: tells a live widget when files it shows may have changed (the
// snapshot in the shared folder, the instance's configuration), with inotify.
// It watches each file's folder for the file being written, replaced, moved or
// removed. A folder that does not exist yet is waited for by watching its
// nearest existing ancestor; when folders appear or vanish the watches are set
// up again. Nothing polls: the descriptor becomes readable when something
// happened.
// Used by one thread.
#pragma once

#include <string>
#include <vector>

namespace stowpad::host {

class FileWatch {
 public:
  // Watches `files` (absolute paths; they need not exist). Throws stowpad::Error
  // when inotify cannot be started.
  explicit FileWatch(std::vector<std::string> files);
  ~FileWatch();
  FileWatch(const FileWatch&) = delete;
  FileWatch& operator=(const FileWatch&) = delete;

  // The inotify descriptor (non-blocking): poll it for reading.
  int descriptor() const noexcept { return descriptor_; }

  // Reads every pending event. True when a watched file may have changed (it
  // was written, replaced, moved or removed, or a folder on its way appeared or
  // vanished). Never blocks; a failed read counts as a change.
  bool takeChanges();

 private:
  struct Watch {
    int descriptor = -1;
    std::string folder;
    bool fileFolder = false;  // the folder the files live in, else an ancestor
  };
  void arm();
  void disarm() noexcept;
  bool matters(const Watch& watch, std::uint32_t mask, const char* name) const;

  int descriptor_ = -1;
  std::vector<std::string> files_;
  std::vector<Watch> watches_;
};

}  // namespace stowpad::host
