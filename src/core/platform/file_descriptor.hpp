// Internal pieces shared by the file layer's sources: an owning descriptor, a
// complete write, and flushing a folder. Not part of the layer's interface.
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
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
  // Closes now and reports the result (close can report a failed write).
  int close() noexcept {
    const int result = ::close(fd_);
    fd_ = -1;
    return result;
  }

 private:
  int fd_;
};

[[noreturn]] inline void throwInjected(int error, const std::string& path) { throw Error::fromErrno(error, path, false); }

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
