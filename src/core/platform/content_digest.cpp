// SHA-256 of a file (Sha256), read in 1 MiB steps.
#include "stowpad/platform/content_digest.hpp"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <vector>

#include "core/platform/file_descriptor.hpp"
#include "core/platform/sha256.hpp"
#include "stowpad/platform/error.hpp"

namespace stowpad::fs {

ContentDigest contentDigest(const std::string& path) {
  // O_NOFOLLOW makes a link at the end of the path fail with ELOOP, which is reported as
  // unreadable. O_NONBLOCK keeps a FIFO from holding up the open until the regular-file check
  // below can refuse it.
  detail::FileDescriptor fd(::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
  if (fd.get() < 0) {
    const int error = errno;
    if (error == ELOOP) throw Error::file(FileErrorKind::readUnknown, path);
    throw Error::fromErrno(error, path, FileAccess::reading);
  }
  struct stat facts {};
  if (::fstat(fd.get(), &facts) != 0) throw Error::posix(errno, path);
  if (!S_ISREG(facts.st_mode)) throw Error::file(FileErrorKind::readUnknown, path);

  Sha256 hash;
  hash.begin();
  // One byte more than the file, up to 1 MiB: a 10-byte file gets 11 bytes, so the first read
  // comes back short and the loop ends without a second one.
  std::vector<char> buffer(std::min<std::size_t>(1u << 20, static_cast<std::size_t>(facts.st_size) + 1));
  for (;;) {
    const std::size_t got = detail::readUpTo(fd.get(), buffer.data(), buffer.size(), path);
    if (got == 0) break;
    hash.update(buffer.data(), got);
    if (got < buffer.size()) break;
  }
  return hash.finish();
}

std::string hexDigest(const ContentDigest& digest) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string text;
  text.reserve(digest.size() * 2);
  for (const std::uint8_t byte : digest) {
    // High half first: 0xA7 becomes "a7".
    text.push_back(kDigits[byte >> 4]);
    text.push_back(kDigits[byte & 0x0F]);
  }
  return text;
}

}  // namespace stowpad::fs
