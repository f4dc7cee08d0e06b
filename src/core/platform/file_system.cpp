#include "stowpad/platform/file_system.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <pwd.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <algorithm>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "core/platform/fault_injection.hpp"
#include "core/platform/file_descriptor.hpp"
#include "stowpad/platform/error.hpp"
#include "stowpad/platform/uuid.hpp"

namespace stowpad::fs {

namespace {


std::size_t pageSize() noexcept {
  static const auto size = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
  return size;
}

}  // namespace

namespace detail {

FileDescriptor openRegularForReading(const std::string& path, std::uint64_t maxSize, struct stat& facts) {
  FileDescriptor fd(::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
  if (fd.get() < 0) {
    const int error = errno;
    if (error == ELOOP) throw Error::file(FileErrorKind::readUnknown, path);
    throw Error::fromErrno(error, path, FileAccess::reading);
  }
  if (::fstat(fd.get(), &facts) != 0) throw Error::posix(errno, path);
  if (!S_ISREG(facts.st_mode)) {
    throw Error::fileDescribed(FileErrorKind::readUnknown,
                fmt::format("The file \"{}\" couldn't be opened because it isn't a regular file.",
                            std::string(lastComponent(path))));
  }
  const auto size = static_cast<std::uint64_t>(facts.st_size);
  if (size > maxSize) {
    throw Error::fileDescribed(FileErrorKind::readTooLarge,
                fmt::format("The file \"{}\" is too large to be read ({} bytes; at most {}).",
                            std::string(lastComponent(path)), size, maxSize));
  }
  return fd;
}

}  // namespace detail

void adviseLargePages(void* memory, std::size_t size) noexcept {
  // Large pages turn thousands of page faults into a few; only whole 2 MiB
  // blocks inside the range are affected, and refusal is harmless.
  constexpr std::uintptr_t kLargePage = 2u << 20;
  const auto begin = (reinterpret_cast<std::uintptr_t>(memory) + kLargePage - 1) & ~(kLargePage - 1);
  const auto end = (reinterpret_cast<std::uintptr_t>(memory) + size) & ~(kLargePage - 1);
  if (end > begin) ::madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
}

FileBuffer::FileBuffer(FileBuffer&& other) noexcept
    : data_(std::exchange(other.data_, nullptr)),
      size_(std::exchange(other.size_, 0)),
      capacity_(std::exchange(other.capacity_, 0)),
      released_(std::exchange(other.released_, 0)),
      spare_(std::exchange(other.spare_, nullptr)) {}

FileBuffer& FileBuffer::operator=(FileBuffer&& other) noexcept {
  if (this != &other) {
    this->~FileBuffer();
    new (this) FileBuffer(std::move(other));
  }
  return *this;
}

SpareMapping::~SpareMapping() {
  if (data_ != nullptr) ::munmap(data_, capacity_);
}

FileBuffer::~FileBuffer() {
  if (data_ == nullptr) return;
  if (spare_ != nullptr && released_ == 0 && capacity_ <= SpareMapping::kMaxKept && capacity_ > spare_->capacity_) {
    std::swap(data_, spare_->data_);
    std::swap(capacity_, spare_->capacity_);
    if (data_ == nullptr) return;
  }
  ::munmap(data_, capacity_);
}

void FileBuffer::release(std::size_t upTo) noexcept {
  // In steps of 8 MiB: each madvise flushes the TLB of every core running this
  // process, which costs far more than the pages are worth in small steps.
  constexpr std::size_t kStep = 8u << 20;
  const std::size_t end = std::min(upTo, size_) / kStep * kStep;
  if (data_ == nullptr || end <= released_) return;
  ::madvise(data_ + released_, end - released_, MADV_DONTNEED);
  released_ = end;
}

HeldFile::HeldFile(HeldFile&& other) noexcept
    : descriptor_(std::exchange(other.descriptor_, -1)), facts_(other.facts_) {}

HeldFile& HeldFile::operator=(HeldFile&& other) noexcept {
  if (this != &other) {
    if (descriptor_ >= 0) ::close(descriptor_);
    descriptor_ = std::exchange(other.descriptor_, -1);
    facts_ = other.facts_;
  }
  return *this;
}

HeldFile::~HeldFile() {
  if (descriptor_ >= 0) ::close(descriptor_);
}

FileBuffer readFile(const std::string& path, std::uint64_t maxSize, SpareMapping* spare, HeldFile* held) {
  struct stat facts {};
  detail::FileDescriptor fd = detail::openRegularForReading(path, maxSize, facts);
  const auto size = static_cast<std::uint64_t>(facts.st_size);
  FileBuffer buffer;
  if (size == 0) {
    if (held != nullptr) {
      *held = HeldFile();
      held->facts_ = facts;
      held->descriptor_ = fd.release();
    }
    return buffer;
  }
  buffer.spare_ = spare;
  const std::size_t capacity = (static_cast<std::size_t>(size) + pageSize() - 1) / pageSize() * pageSize();
  if (spare != nullptr && spare->data_ != nullptr && spare->capacity_ >= capacity) {
    buffer.data_ = std::exchange(spare->data_, nullptr);
    buffer.capacity_ = std::exchange(spare->capacity_, 0);
  } else {
    void* memory = ::mmap(nullptr, capacity, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (memory == MAP_FAILED) throw Error::posix(errno, path);
    adviseLargePages(memory, capacity);
    // The whole buffer is about to be filled: faulting its pages in at once costs far
    // less than one fault per page while the file is copied in (best effort).
    ::madvise(memory, capacity, MADV_POPULATE_WRITE);
    buffer.data_ = static_cast<char*>(memory);
    buffer.capacity_ = capacity;
  }
  // A file that shrank meanwhile yields what is there; growth past the size seen is
  // ignored (writers replace files whole, so a reader never needs the tail).
  buffer.size_ = detail::readUpTo(fd.get(), buffer.data_, static_cast<std::size_t>(size), path);
  if (held != nullptr) {
    *held = HeldFile();
    held->facts_ = facts;
    held->descriptor_ = fd.release();
  }
  return buffer;
}

std::string readFilePrefix(const std::string& path, std::size_t limit) {
  struct stat facts {};
  detail::FileDescriptor fd = detail::openRegularForReading(path, UINT64_MAX, facts);
  std::string bytes(limit, '\0');
  bytes.resize(detail::readUpTo(fd.get(), bytes.data(), limit, path));
  return bytes;
}

void writeFileAtomically(const std::string& path, std::string_view bytes) {
  const std::string_view pieces[] = {bytes};
  writeFileAtomically(path, std::span<const std::string_view>(pieces));
}

void writeFileAtomically(const std::string& path, std::span<const std::string_view> pieces) {
  writeFileAtomically(path, pieces, {});
}

namespace {

// Files and folders that must reach the disk before the file written next names
// them. Their data is written back while that file is still being written, so that
// the one flush of the new file commits everything at once: flushing them afterwards
// then finds nothing left to commit. (Flushed on their own first, each would cost a
// commit of its own: at 10k records addText took twice as long as a plain write.)
class EarlierFiles {
 public:
  explicit EarlierFiles(std::span<const std::string> paths) {
    for (const std::string& path : paths) {
      detail::FileDescriptor fd(::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
      if (fd.get() < 0) {
        if (errno == ENOENT) continue;  // removed meanwhile: nothing of it to keep
        throw Error::posix(errno, path);
      }
      // Starts the write-back without waiting (a hint: failures show in the flush).
      ::sync_file_range(fd.get(), 0, 0, SYNC_FILE_RANGE_WRITE);
      open_.emplace_back(path, std::move(fd));
    }
  }

  // Waits until their data is written, before the commit that is to carry it.
  void awaitData() {
    for (auto& [path, fd] : open_) {
      ::sync_file_range(fd.get(), 0, 0, SYNC_FILE_RANGE_WAIT_BEFORE | SYNC_FILE_RANGE_WRITE | SYNC_FILE_RANGE_WAIT_AFTER);
    }
  }

  // Flushes each to disk; throws the first failure.
  void flush() {
    for (auto& [path, fd] : open_) {
      if (::fsync(fd.get()) != 0) throw Error::posix(errno, path);
    }
  }

 private:
  std::vector<std::pair<std::string, detail::FileDescriptor>> open_;
};

// Writes a file in slices of a few megabytes and starts each slice's write-back as
// soon as it is written, so that the disk works while the next slice is copied or
// produced; the flush then finds most of the file written.
class WriteBackSlices {
 public:
  WriteBackSlices(int fd, const std::string& path) : fd_(fd), path_(path) {}

  // Writes all of `part` (its pieces need not outlive the call).
  void write(std::span<const std::string_view> part) {
    for (std::string_view piece : part) {
      while (!piece.empty()) {
        const std::size_t take = std::min(piece.size(), kSliceBytes - sliceBytes_);
        slice_.push_back(piece.substr(0, take));
        sliceBytes_ += take;
        piece.remove_prefix(take);
        if (sliceBytes_ == kSliceBytes) writeSlice();
      }
    }
    writeSlice();
  }

 private:
  static constexpr std::size_t kSliceBytes = 4u << 20;
  static constexpr std::size_t kWriteBackFrom = 64u << 10;

  void writeSlice() {
    if (slice_.empty()) return;
    if (slice_.size() == 1) detail::writeAll(fd_, slice_.front(), path_);
    else detail::writeAllGathered(fd_, slice_, path_);
    // A hint (failures show in the flush), worth a call only for more than a few pages.
    if (sliceBytes_ >= kWriteBackFrom) ::sync_file_range(fd_, written_, static_cast<off_t>(sliceBytes_), SYNC_FILE_RANGE_WRITE);
    written_ += static_cast<off_t>(sliceBytes_);
    slice_.clear();
    sliceBytes_ = 0;
  }

  int fd_;
  const std::string& path_;
  std::vector<std::string_view> slice_;
  std::size_t sliceBytes_ = 0;
  off_t written_ = 0;
};

}  // namespace

void writeFileAtomically(const std::string& path, std::span<const std::string_view> pieces,
                         std::span<const std::string> durableFirst) {
  bool given = false;
  writeFileAtomically(
      path,
      [&] {
        if (given) return std::span<const std::string_view>();
        given = true;
        return pieces;
      },
      durableFirst);
}

void writeFileAtomically(const std::string& path, const PartSource& nextPart, std::span<const std::string> durableFirst) {
  const std::string_view directory = parentPath(path);
  const std::string temporary =
      join(directory, fmt::format(".{}.{}.tmp", std::string(lastComponent(path)).substr(0, 100), Uuid::random().string()));

  mode_t mode = 0644;
  struct stat existing {};
  if (::lstat(path.c_str(), &existing) == 0 && S_ISREG(existing.st_mode)) mode = existing.st_mode & 07777;

  if (const int injected = faults::check(faults::Operation::create)) detail::throwInjected(injected, path);
  detail::FileDescriptor fd(::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
  if (fd.get() < 0) throw Error::fromErrno(errno, path, FileAccess::writing);
  try {
    EarlierFiles earlier(durableFirst);
    WriteBackSlices slices(fd.get(), path);
    for (std::span<const std::string_view> part = nextPart(); !part.empty(); part = nextPart()) slices.write(part);
    if (::fchmod(fd.get(), mode) != 0) throw Error::posix(errno, path);
    earlier.awaitData();
    if (::fsync(fd.get()) != 0) throw Error::posix(errno, path);
    earlier.flush();
    if (fd.close() != 0) throw Error::posix(errno, path);
    if (const int injected = faults::check(faults::Operation::rename)) detail::throwInjected(injected, path);
    if (::rename(temporary.c_str(), path.c_str()) != 0) throw Error::posix(errno, path);
  } catch (...) {
    ::unlink(temporary.c_str());
    throw;
  }
  detail::syncDirectory(directory);
}

std::optional<struct stat> entryFacts(const std::string& path) {
  struct stat facts {};
  const int error = entryFactsErrno(path, facts);
  if (error == 0) return facts;
  if (error == ENOENT) return std::nullopt;
  throw Error::posix(error, path);
}

int entryFactsErrno(const std::string& path, struct stat& facts) noexcept {
  return ::lstat(path.c_str(), &facts) == 0 ? 0 : errno;
}

void createDirectories(const std::string& path) {
  const std::string absolute = absolutePath(path);
  std::size_t at = 1;
  while (at <= absolute.size()) {
    std::size_t slash = absolute.find('/', at);
    if (slash == std::string::npos) slash = absolute.size();
    const std::string prefix = absolute.substr(0, slash);
    at = slash + 1;
    if (prefix.empty()) continue;
    struct stat facts {};
    if (::lstat(prefix.c_str(), &facts) == 0) {
      if (S_ISDIR(facts.st_mode)) continue;
      // A link to a folder is followed only above the last component: the folders
      // the caller asked for must themselves be real folders.
      if (S_ISLNK(facts.st_mode) && slash != absolute.size() && ::stat(prefix.c_str(), &facts) == 0 &&
          S_ISDIR(facts.st_mode)) {
        continue;
      }
      throw Error::posix(S_ISLNK(facts.st_mode) ? ELOOP : ENOTDIR, prefix);
    }
    if (errno != ENOENT) throw Error::posix(errno, prefix);
    if (const int injected = faults::check(faults::Operation::create)) detail::throwInjected(injected, prefix);
    if (::mkdir(prefix.c_str(), 0755) != 0 && errno != EEXIST) throw Error::posix(errno, prefix);
  }
}

std::string currentDirectory() {
  std::vector<char> buffer(PATH_MAX);
  while (::getcwd(buffer.data(), buffer.size()) == nullptr) {
    if (errno != ERANGE) throw Error::posix(errno, ".");
    buffer.resize(buffer.size() * 2);
  }
  return std::string(buffer.data());
}

std::string absolutePath(std::string_view path) {
  std::string full = path.starts_with('/') ? std::string(path) : join(currentDirectory(), path);
  std::vector<std::string_view> parts;
  std::string_view rest = full;
  while (!rest.empty()) {
    const std::size_t slash = rest.find('/');
    const std::string_view part = rest.substr(0, slash);
    rest = slash == std::string_view::npos ? std::string_view{} : rest.substr(slash + 1);
    if (part.empty() || part == ".") continue;
    if (part == "..") {
      if (!parts.empty()) parts.pop_back();
      continue;
    }
    parts.push_back(part);
  }
  std::string result;
  for (const auto part : parts) {
    result.push_back('/');
    result.append(part);
  }
  return result.empty() ? "/" : result;
}

std::string resolveLinks(const std::string& absolute) {
  if (char* resolved = ::realpath(absolute.c_str(), nullptr)) {
    std::string result(resolved);
    std::free(resolved);
    return result;
  }
  if (absolute == "/" || absolute.empty()) return "/";
  const std::string_view parent = parentPath(absolute);
  return join(resolveLinks(std::string(parent)), lastComponent(absolute));
}

std::string join(std::string_view directory, std::string_view name) {
  std::string result(directory);
  if (result.empty() || result.back() != '/') result.push_back('/');
  result.append(name);
  return result;
}

std::string_view lastComponent(std::string_view path) noexcept {
  while (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
  const std::size_t slash = path.rfind('/');
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

std::string_view parentPath(std::string_view path) noexcept {
  while (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
  const std::size_t slash = path.rfind('/');
  if (slash == std::string_view::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

std::string homeDirectory() {
  std::vector<char> buffer(16384);
  struct passwd entry {};
  struct passwd* found = nullptr;
  if (::getpwuid_r(::geteuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found != nullptr &&
      found->pw_dir != nullptr && found->pw_dir[0] != '\0') {
    return found->pw_dir;
  }
  const char* home = std::getenv("HOME");
  return home != nullptr ? home : "/";
}


}  // namespace stowpad::fs
