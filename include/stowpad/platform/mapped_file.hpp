// A regular file mapped read-only, for a reader that passes over a large file and
// must not pay for copying it: mapping the page cache costs about 1 ms for 30 MB
// where reading it into fresh memory costs 20-80 ms (zeroing, then copying).
//
// A mapping reflects the file as it is now, not a copy. Writers of our files replace
// them whole (a new inode), which a mapping never sees; but a file truncated in place
// while mapped would fault (SIGBUS) on the pages it lost. Those faults are caught:
// the lost pages read as zeros from then on and the mapping reports lostPages(), so
// a reader fails with changedWhileRead() instead of the process crashing.
// Movable; the guard is process-wide and safe from any thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "stowpad/platform/error.hpp"

namespace stowpad::fs {

class MappedFile {
 public:
  MappedFile() = default;
  MappedFile(MappedFile&& other) noexcept;
  MappedFile& operator=(MappedFile&& other) noexcept;
  MappedFile(const MappedFile&) = delete;
  MappedFile& operator=(const MappedFile&) = delete;
  ~MappedFile();

  // Maps the regular file at `path` with the rules and errors of readFile (no final
  // link, no FIFO, at most `maxSize` bytes), its pages faulted in at once.
  static MappedFile map(const std::string& path, std::uint64_t maxSize);

  std::string_view view() const noexcept { return {data_, size_}; }
  std::size_t size() const noexcept { return size_; }

  // Whether part of the file went away while it was mapped (its bytes then read as
  // zeros): whatever was read from the mapping may be wrong.
  bool lostPages() const noexcept;
  // The error for a reader that saw lostPages().
  Error changedWhileRead() const;

 private:
  char* data_ = nullptr;
  std::size_t size_ = 0;
  std::size_t length_ = 0;  // of the mapping
  int slot_ = -1;           // in the process-wide table of guarded mappings
  std::string path_;
};

}  // namespace stowpad::fs
