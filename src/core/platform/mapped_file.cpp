// MappedFile: the mapping, and the SIGBUS guard that turns pages lost to a
// truncation into zeros and a flag.
#include "stowpad/platform/mapped_file.hpp"

#include <signal.h>
#include <sys/mman.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <mutex>
#include <utility>

#include <fmt/format.h>

#include "core/platform/file_descriptor.hpp"

namespace stowpad::fs {

namespace {

// Guarded mappings, read by the signal handler: plain atomics only, no locks.
struct GuardSlot {
  std::atomic<std::uintptr_t> begin{0};
  std::atomic<std::uintptr_t> end{0};  // 0: the slot is free
  std::atomic<bool> lost{false};
};
constexpr int kSlots = 64;
GuardSlot gSlots[kSlots];
std::mutex gSlotsMutex;  // taking and freeing slots (never used by the handler)
std::uintptr_t gPageSize = 4096;
struct sigaction gPrevious {};

// A bus error inside a guarded mapping: a zero page takes the lost one's place and
// the faulting read is retried. Any other bus error goes to the disposition that was
// there before, as if this handler had never been installed.
void onBusError(int signal, siginfo_t* info, void* context) {
  const auto address = reinterpret_cast<std::uintptr_t>(info->si_addr);
  if (info->si_code > 0) {  // raised by a fault, not sent
    for (GuardSlot& slot : gSlots) {
      const std::uintptr_t end = slot.end.load(std::memory_order_acquire);
      if (end == 0 || address < slot.begin.load(std::memory_order_acquire) || address >= end) continue;
      void* page = reinterpret_cast<void*>(address & ~(gPageSize - 1));
      if (::mmap(page, gPageSize, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED, -1, 0) != MAP_FAILED) {
        slot.lost.store(true, std::memory_order_release);
        return;
      }
    }
  }
  if ((gPrevious.sa_flags & SA_SIGINFO) != 0 && gPrevious.sa_sigaction != nullptr) {
    gPrevious.sa_sigaction(signal, info, context);
    return;
  }
  if (gPrevious.sa_handler == SIG_IGN) return;
  if (gPrevious.sa_handler != SIG_DFL && gPrevious.sa_handler != nullptr) {
    gPrevious.sa_handler(signal);
    return;
  }
  // The default action: terminate with the signal, re-raised once this returns.
  ::signal(SIGBUS, SIG_DFL);
  if (info->si_code <= 0) ::raise(SIGBUS);
}

void installGuard() {
  static std::once_flag once;
  std::call_once(once, [] {
    gPageSize = static_cast<std::uintptr_t>(::sysconf(_SC_PAGESIZE));
    struct sigaction action {};
    action.sa_sigaction = onBusError;
    action.sa_flags = SA_SIGINFO | SA_NODEFER;
    sigemptyset(&action.sa_mask);
    ::sigaction(SIGBUS, &action, &gPrevious);
  });
}

int takeSlot(const char* data, std::size_t length) {
  std::lock_guard lock(gSlotsMutex);
  for (int i = 0; i < kSlots; ++i) {
    GuardSlot& slot = gSlots[i];
    if (slot.end.load(std::memory_order_relaxed) != 0) continue;
    slot.lost.store(false, std::memory_order_relaxed);
    slot.begin.store(reinterpret_cast<std::uintptr_t>(data), std::memory_order_release);
    slot.end.store(reinterpret_cast<std::uintptr_t>(data) + length, std::memory_order_release);
    return i;
  }
  return -1;
}

void freeSlot(int index) {
  std::lock_guard lock(gSlotsMutex);
  gSlots[index].end.store(0, std::memory_order_release);
}

}  // namespace

MappedFile MappedFile::map(const std::string& path, std::uint64_t maxSize) {
  struct stat facts {};
  const detail::FileDescriptor fd = detail::openRegularForReading(path, maxSize, facts);
  MappedFile file;
  file.path_ = path;
  file.size_ = static_cast<std::size_t>(facts.st_size);
  if (file.size_ == 0) return file;
  installGuard();
  file.length_ = file.size_;
  void* data = ::mmap(nullptr, file.length_, PROT_READ, MAP_PRIVATE | MAP_POPULATE, fd.get(), 0);
  if (data == MAP_FAILED) throw Error::posix(errno, path);
  file.data_ = static_cast<char*>(data);
  file.slot_ = takeSlot(file.data_, file.length_);
  if (file.slot_ < 0) {
    // More files mapped at once than the guard can watch: an unguarded mapping could
    // crash the process, so this one is refused.
    ::munmap(data, file.length_);
    throw Error::posix(EMFILE, path);
  }
  return file;
}

MappedFile::MappedFile(MappedFile&& other) noexcept
    : data_(std::exchange(other.data_, nullptr)),
      size_(std::exchange(other.size_, 0)),
      length_(std::exchange(other.length_, 0)),
      slot_(std::exchange(other.slot_, -1)),
      path_(std::move(other.path_)) {}

MappedFile& MappedFile::operator=(MappedFile&& other) noexcept {
  if (this != &other) {
    this->~MappedFile();
    new (this) MappedFile(std::move(other));
  }
  return *this;
}

MappedFile::~MappedFile() {
  if (slot_ >= 0) freeSlot(slot_);
  if (data_ != nullptr) ::munmap(data_, length_);
}

bool MappedFile::lostPages() const noexcept {
  return slot_ >= 0 && gSlots[slot_].lost.load(std::memory_order_acquire);
}

Error MappedFile::changedWhileRead() const {
  return Error::fileDescribed(FileErrorKind::readCorruptFile,
               fmt::format("The file \"{}\" couldn't be read because it was cut short while it was being read.",
                           path_));
}

}  // namespace stowpad::fs
