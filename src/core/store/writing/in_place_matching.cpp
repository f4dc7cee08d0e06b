#include "core/store/writing/in_place_matching.hpp"

#include <algorithm>

#include "core/model/capture_coding.hpp"

namespace stowpad {

namespace {

// Records per chunk: small enough that the first part of a file is soon ready and the
// threads meet closely, large enough that claiming chunks costs nothing.
constexpr std::size_t kChunkRecords = 512;
// From this many records on, a helper thread matches too (below, starting a thread
// costs more than it saves).
constexpr std::size_t kHelperFrom = 4'000;

}  // namespace

InPlaceMatching::InPlaceMatching(const std::vector<Capture>& captures, const std::vector<std::string_view>& kept)
    : captures_(captures),
      kept_(kept),
      count_(std::min(captures.size(), kept.size())),
      chunks_((count_ + kChunkRecords - 1) / kChunkRecords),
      flags_(count_, 0),
      claimed_(std::make_unique<std::atomic<bool>[]>(chunks_)),
      done_(std::make_unique<std::atomic<bool>[]>(chunks_)),
      fromTheEnd_(chunks_) {
  // Chunks the saving thread took are passed over; without a helper the saving
  // thread matches every chunk.
  helper_.start(count_, kHelperFrom, [this] {
    for (std::size_t chunk = 0; chunk < chunks_ && !stop_.load(std::memory_order_relaxed); ++chunk) {
      claimAndMatch(chunk);
    }
  });
}

InPlaceMatching::~InPlaceMatching() {
  stop_.store(true, std::memory_order_relaxed);
  helper_.join();
}

void InPlaceMatching::awaitUpTo(std::size_t end) {
  const std::size_t needed = (std::min(end, count_) + kChunkRecords - 1) / kChunkRecords;
  while (doneInOrder_ < needed) {
    if (done_[doneInOrder_].load(std::memory_order_acquire) || claimAndMatch(doneInOrder_)) {
      ++doneInOrder_;
      continue;
    }
    // The helper is matching it: match a chunk from the end meanwhile, or wait.
    if (!matchFromTheEnd(doneInOrder_)) done_[doneInOrder_].wait(false, std::memory_order_acquire);
  }
}

bool InPlaceMatching::matchFromTheEnd(std::size_t after) noexcept {
  if (fromTheEnd_ <= after + 1) return false;
  if (claimAndMatch(--fromTheEnd_)) return true;
  // The helper claimed it, so it claimed or passed over every chunk before it too.
  fromTheEnd_ = after + 1;
  return false;
}

bool InPlaceMatching::claimAndMatch(std::size_t chunk) noexcept {
  if (claimed_[chunk].exchange(true, std::memory_order_relaxed)) return false;
  const std::size_t from = chunk * kChunkRecords;
  const std::size_t to = std::min(from + kChunkRecords, count_);
  for (std::size_t i = from; i < to; ++i) {
    try {
      // Whether a comma follows is read now, while the record's bytes are in cache.
      flags_[i] = encodesAs(captures_[i], kept_[i]) ? (kSame | (followedByComma(kept_[i]) ? kCommaAfter : 0)) : 0;
    } catch (...) {
      flags_[i] = 0;  // out of memory: the record is matched again, or encoded, when written
    }
  }
  done_[chunk].store(true, std::memory_order_release);
  done_[chunk].notify_all();
  return true;
}

}  // namespace stowpad
