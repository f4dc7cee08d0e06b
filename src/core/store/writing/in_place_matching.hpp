// InPlaceMatching: which records of a save are still spelled by the bytes kept at
// their own position, found in chunks. For large libraries a helper thread matches
// from the first record on, while the saving thread writes the parts of the file
// that are ready; when it has to wait for the helper, the saving thread matches
// chunks from the last record back. Both stay busy, and the file is written as its
// records are matched.
// The records and kept bytes must stay unchanged while the object lives; destroying
// it stops and joins the helper.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "core/platform/helper_thread.hpp"
#include "stowpad/model/capture.hpp"

namespace stowpad {

class InPlaceMatching {
 public:
  // What is known of a record once it is matched.
  static constexpr std::uint8_t kSame = 1;        // the kept bytes at its position spell it
  static constexpr std::uint8_t kCommaAfter = 2;  // and a comma follows them

  InPlaceMatching(const std::vector<Capture>& captures, const std::vector<std::string_view>& kept);
  ~InPlaceMatching();
  InPlaceMatching(const InPlaceMatching&) = delete;
  InPlaceMatching& operator=(const InPlaceMatching&) = delete;

  // Matches, or waits for the helper to match, every record before `end` (saving
  // thread only). Never fails (a record that could not be matched, for want of
  // memory, counts as different).
  void awaitUpTo(std::size_t end);
  // kSame | kCommaAfter for a record before the end last awaited; 0 past the kept ones.
  std::uint8_t flags(std::size_t index) const noexcept { return index < count_ ? flags_[index] : 0; }

  // Every kept record is followed by at least one byte of its buffer: the comma or
  // white space before the next element, or the closing bracket.
  static bool followedByComma(std::string_view kept) noexcept { return kept.data()[kept.size()] == ','; }

 private:
  // Matches `chunk` unless the other thread claimed it first; false then.
  bool claimAndMatch(std::size_t chunk) noexcept;
  // Matches the last chunk nobody claimed, if it lies after `after` (saving thread).
  bool matchFromTheEnd(std::size_t after) noexcept;

  const std::vector<Capture>& captures_;
  const std::vector<std::string_view>& kept_;
  std::size_t count_;   // positions both have
  std::size_t chunks_;  // chunks of count_
  std::vector<std::uint8_t> flags_;
  // Per chunk: claimed by a thread, and done once its flags are written.
  std::unique_ptr<std::atomic<bool>[]> claimed_;
  std::unique_ptr<std::atomic<bool>[]> done_;
  std::atomic<bool> stop_{false};
  // Saving thread only: chunks before this one are done; none after this one is
  // left to claim from the end.
  std::size_t doneInOrder_ = 0;
  std::size_t fromTheEnd_;
  HelperThread helper_;
};

}  // namespace stowpad
