// Internal pieces shared by the file layer's sources: an owning descriptor, a
// complete write, and flushing a folder. Not part of the layer's interface.
#pragma once

#include <fcntl.h>
#include <sys/stat.h>
#include <limits.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <utility>

#include "core/platform/fault_injection.hpp"
#include "stowpad/platform/error.hpp"

namespace stowpad::fs::detail {

class FileDescriptor {
 public:
  explicit FileDescriptor(int fd) noexcept : fd_(fd) {}
  FileDescriptor(FileDescriptor&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;
  ~FileDescriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  int get() const noexcept { return fd_; }
  // Gives up ownership without closing.
  int release() noexcept { return std::exchange(fd_, -1); }
  // Closes now and reports the result (close can report a failed write).
  int close() noexcept {
    const int result = ::close(fd_);
    fd_ = -1;
    return result;
  }

 private:
  int fd_;
};

// Opens a file to be read whole: no final link, no blocking open of a FIFO, and it
// must turn out to be a regular file of at most `maxSize` bytes (readFile's errors).
// `facts` receives its fstat.
FileDescriptor openRegularForReading(const std::string& path, std::uint64_t maxSize, struct stat& facts);

[[noreturn]] inline void throwInjected(int error, const std::string& path) { throw Error::fromErrno(error, path, FileAccess::writing); }

inline void writeAll(int fd, std::string_view bytes, const std::string& path) {
  if (const int injected = faults::check(faults::Operation::write)) throwInjected(injected, path);
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t wrote = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (wrote < 0) {
      if (errno == EINTR) continue;
      throw Error::posix(errno, path);
    }
    done += static_cast<std::size_t>(wrote);
  }
}

// The same for pieces written back to back, IOV_MAX of them per call.
inline void writeAllGathered(int fd, std::span<const std::string_view> pieces, const std::string& path) {
  if (const int injected = faults::check(faults::Operation::write)) throwInjected(injected, path);
  iovec vectors[IOV_MAX];
  std::size_t next = 0;       // first piece not yet handed to the kernel
  std::size_t skipFirst = 0;  // bytes of pieces[next] already written
  while (next < pieces.size()) {
    std::size_t count = 0;
    for (std::size_t i = next; i < pieces.size() && count < IOV_MAX; ++i) {
      const std::string_view piece = i == next ? pieces[i].substr(skipFirst) : pieces[i];
      if (piece.empty()) continue;
      vectors[count++] = {const_cast<char*>(piece.data()), piece.size()};
    }
    if (count == 0) return;
    const ssize_t wrote = ::writev(fd, vectors, static_cast<int>(count));
    if (wrote < 0) {
      if (errno == EINTR) continue;
      throw Error::posix(errno, path);
    }
    // Advance past what was written, piece by piece.
    auto left = static_cast<std::size_t>(wrote);
    while (next < pieces.size()) {
      const std::size_t rest = pieces[next].size() - skipFirst;
      if (left < rest) {
        skipFirst += left;
        break;
      }
      left -= rest;
      skipFirst = 0;
      ++next;
    }
  }
}

inline void syncDirectory(std::string_view directory) {
  const std::string path(directory.empty() ? "/" : directory);
  const int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;  // the rename itself succeeded; flushing the folder is best effort
  ::fsync(fd);
  ::close(fd);
}

// Reads up to `size` bytes into `into`; returns how many were read before end of file.
inline std::size_t readUpTo(int fd, char* into, std::size_t size, const std::string& path) {
  std::size_t done = 0;
  while (done < size) {
    const ssize_t got = ::read(fd, into + done, size - done);
    if (got < 0) {
      if (errno == EINTR) continue;
      throw Error::posix(errno, path);
    }
    if (got == 0) break;
    done += static_cast<std::size_t>(got);
  }
  return done;
}

}  // namespace stowpad::fs::detail
