// Baseline of `stowpadctl add-text`: a process that replaces a library.json with its
// own bytes the plain way and does nothing else. It reads the file whole, writes the
// bytes to a new temporary file in the same folder, flushes it (fsync), renames it
// over the file and flushes the folder. Plain POSIX calls, no library of ours, so
// that what it costs is the floor any durable replacement of that file pays,
// process start-up included.
//
// usage: plain_atomic_write FILE       exit status 0 done, 1 a step failed (named)
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

namespace {

int failed(const char* step, const std::string& path) {
  std::fprintf(stderr, "plain_atomic_write: %s \"%s\": %s\n", step, path.c_str(), std::strerror(errno));
  return 1;
}

struct Bytes {
  std::unique_ptr<char[]> data;  // not cleared first: read() fills it
  std::size_t size = 0;
};

bool readWhole(const std::string& path, Bytes& bytes) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat facts {};
  bool ok = ::fstat(fd, &facts) == 0;
  if (ok) {
    bytes.size = static_cast<std::size_t>(facts.st_size);
    bytes.data.reset(new char[bytes.size]);
  }
  std::size_t done = 0;
  while (ok && done < bytes.size) {
    const ssize_t got = ::read(fd, bytes.data.get() + done, bytes.size - done);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) ok = false;
    else done += static_cast<std::size_t>(got);
  }
  ::close(fd);
  return ok;
}

bool writeWhole(int fd, const Bytes& bytes) {
  std::size_t done = 0;
  while (done < bytes.size) {
    const ssize_t put = ::write(fd, bytes.data.get() + done, bytes.size - done);
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) return false;
    done += static_cast<std::size_t>(put);
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: plain_atomic_write FILE\n");
    return 2;
  }
  const std::string path = argv[1];
  const std::size_t slash = path.rfind('/');
  const std::string folder = slash == std::string::npos ? "." : (slash == 0 ? "/" : path.substr(0, slash));
  const std::string temporary = path + ".plain-" + std::to_string(::getpid()) + ".tmp";
  Bytes bytes;
  if (!readWhole(path, bytes)) return failed("cannot read", path);
  const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
  if (fd < 0) return failed("cannot create", temporary);
  const bool written = writeWhole(fd, bytes) && ::fsync(fd) == 0;
  if (::close(fd) != 0 || !written) {
    ::unlink(temporary.c_str());
    return failed("cannot write", temporary);
  }
  if (::rename(temporary.c_str(), path.c_str()) != 0) {
    ::unlink(temporary.c_str());
    return failed("cannot rename over", path);
  }
  const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir < 0 || ::fsync(dir) != 0) return failed("cannot flush", folder);
  ::close(dir);
  return 0;
}
