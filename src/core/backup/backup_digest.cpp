// Hasher: SHA-256 of files (Sha256), in reads of at most
// kChunkSize bytes into one buffer reused for every file (fresh memory is slow to
// touch here, and a backup hashes thousands of small files). One thread per hasher.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

#include "core/backup/backup_steps.hpp"
#include "core/platform/sha256.hpp"
#include "stowpad/platform/error.hpp"

namespace stowpad::MaterialBackup {

namespace {

// Closes the descriptor on every path; a failure to close a file only read is ignored.
class ReadDescriptor {
 public:
  explicit ReadDescriptor(int fd) noexcept : fd_(fd) {}
  ReadDescriptor(ReadDescriptor&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  ReadDescriptor(const ReadDescriptor&) = delete;
  ReadDescriptor& operator=(const ReadDescriptor&) = delete;
  ~ReadDescriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  int get() const noexcept { return fd_; }

 private:
  int fd_;
};

// Opens a regular file for reading without following a link or blocking on a FIFO.
ReadDescriptor openRegular(const std::string& location) {
  ReadDescriptor fd(::open(location.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
  if (fd.get() < 0) {
    if (errno == ELOOP) throw Error::file(FileErrorKind::readUnknown, location);
    throw Error::fromErrno(errno, location, FileAccess::reading);
  }
  struct stat facts {};
  if (::fstat(fd.get(), &facts) != 0) throw Error::posix(errno, location);
  if (!S_ISREG(facts.st_mode)) throw Error::file(FileErrorKind::readUnknown, location);
  ::posix_fadvise(fd.get(), 0, 0, POSIX_FADV_SEQUENTIAL);
  return fd;
}

std::string hex(const unsigned char* bytes, unsigned int size) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string text(2 * static_cast<std::size_t>(size), '\0');
  for (unsigned int i = 0; i < size; ++i) {
    text[2 * i] = kDigits[bytes[i] >> 4];
    text[2 * i + 1] = kDigits[bytes[i] & 0x0f];
  }
  return text;
}

}  // namespace

struct Hasher::Context {
  Sha256 hash;

  void begin() { hash.begin(); }
  void update(const void* data, std::size_t size) { hash.update(data, size); }
  std::string finish() {
    const Sha256::Digest digest = hash.finish();
    return hex(digest.data(), static_cast<unsigned int>(digest.size()));
  }
};

Hasher::Hasher(ProgressReport progress, Progress totals)
    : report_(std::move(progress)), done_(totals), context_(std::make_unique<Context>()) {
  done_.files = 0;
  done_.bytes = 0;
}

Hasher::~Hasher() = default;

std::string Hasher::digest(const std::string& location) {
  ReadDescriptor fd = openRegular(location);
  context_->begin();
  if (buffer_.empty()) buffer_.resize(kChunkSize);
  for (;;) {
    const ssize_t got = ::read(fd.get(), buffer_.data(), buffer_.size());
    if (got < 0) {
      if (errno == EINTR) continue;
      throw Error::posix(errno, location);
    }
    if (got == 0) break;
    context_->update(buffer_.data(), static_cast<std::size_t>(got));
    done_.bytes += static_cast<std::uint64_t>(got);
    report();
  }
  ++done_.files;
  report();
  return context_->finish();
}

std::string Hasher::digestBytes(std::string_view bytes) {
  context_->begin();
  context_->update(bytes.data(), bytes.size());
  return context_->finish();
}

void Hasher::report() {
  if (report_) report_(done_);
}

}  // namespace stowpad::MaterialBackup
