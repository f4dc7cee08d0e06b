#include "core/store/named_boxes/settled_groups.hpp"

#include <algorithm>
#include <atomic>
#include <system_error>

#include "core/store/named_boxes/box_paths.hpp"
#include "stowpad/platform/safe_path.hpp"

namespace stowpad {

namespace {

// Groups per claim: claiming costs nothing next to checking them, and the threads
// finish close together.
constexpr std::size_t kChunkGroups = 256;
// From this many groups on, a second thread checks too (below, starting a thread
// costs more than it saves).
constexpr std::size_t kHelperFrom = 2'048;

// One thread's share: it claims chunks of groups until none is left, with a checker
// and folder names of its own.
class Worker {
 public:
  Worker(const std::vector<Capture>& items, const FileGroups& groups, const Calendar& calendar,
         const std::string& resolvedRoot, FolderListingMemory* listings)
      : items_(items),
        groups_(groups),
        checker_(resolvedRoot, listings, OwnedPathChecker::Presence::told),
        folders_(calendar) {}

  void run(std::atomic<std::size_t>& nextChunk, std::vector<std::uint8_t>& settled) {
    for (;;) {
      const std::size_t begin = nextChunk.fetch_add(1, std::memory_order_relaxed) * kChunkGroups;
      if (begin >= settled.size()) return;
      const std::size_t end = std::min(settled.size(), begin + kChunkGroups);
      for (std::size_t group = begin; group < end; ++group) {
        try {
          settled[group] = isSettled(group) ? 1 : 0;
        } catch (...) {
          // A check that fails is the save's to report, in order.
        }
      }
    }
  }

 private:
  bool isSettled(std::size_t group) {
    const Capture& representative = items_[groups_.representative(group, items_)];
    if (!representative.storagePath) return false;
    box_paths::assignBoxPath(representative, folders_, target_);
    if (*representative.storagePath != target_) return false;
    for (std::uint32_t i = groups_.first(group); i != FileGroups::kEnd; i = groups_.next(i)) {
      if (items_[i].storagePath != target_) return false;
    }
    if (!safe_path::isComponent(representative.file)) return false;
    return checker_.check(target_);
  }

  const std::vector<Capture>& items_;
  const FileGroups& groups_;
  OwnedPathChecker checker_;
  box_paths::FolderNames folders_;
  std::string target_;
};

}  // namespace

SettledGroups::SettledGroups(const std::vector<Capture>& items, const FileGroups& groups, const Calendar& calendar,
                             const std::string& resolvedRoot, FolderListingMemory* listings) noexcept {
  try {
    settled_.assign(groups.count(), 0);
  } catch (...) {
    return;  // nothing settled: the save looks at every group itself
  }
  std::atomic<std::size_t> nextChunk{0};
  // A worker that fails (for want of memory) leaves its groups unsettled.
  const auto work = [&] {
    try {
      Worker(items, groups, calendar, resolvedRoot, listings).run(nextChunk, settled_);
    } catch (...) {
    }
  };
  // Without a helper this thread checks every group.
  HelperThread helper;
  helper.start(groups.count(), kHelperFrom, work);
  work();
  helper.join();
}

}  // namespace stowpad
