// The pass of LibraryIndex's opening over library.json: every record checked as the
// full decoding checks it, and a summary kept of each. A large file is read by up to
// three threads: the calling one in order from the start, the reading's own helpers
// in stretches from the end. A stretch starts where the bytes look like the boundary between two records
// ("},{"), which only the reading in order can prove, by ending a record exactly
// there; a stretch whose start is not proved that way is read again in order. The
// records, their summaries and the first error are exactly those of one reading in
// order. Store-internal.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/platform/helper_thread.hpp"
#include "stowpad/store/library_index.hpp"

namespace stowpad::index_reading {

// A text of a record: a range of the file when it has no escapes, else of the side
// buffer that holds its decoded form.
struct TextRef {
  std::uint32_t offset = 0;
  std::uint32_t length = 0;
  bool decoded = false;
};

struct Summary {
  std::uint32_t begin = 0;  // the record's JSON object in the file
  std::uint32_t end = 0;
  TextRef file;
  bool fileIsSafe = false;  // checked while decoding, when its bytes were at hand
  std::optional<TextRef> storagePath;
  TextRef name;
  std::optional<TextRef> text;
};

// What the pass keeps of the records of a file (or of a stretch of it).
struct Records {
  std::vector<LibraryIndex::Entry> entries;
  std::vector<Summary> summaries;  // one per entry
  std::string decoded;             // texts with escapes, decoded

  std::string_view view(std::string_view file, const TextRef& ref) const {
    return (ref.decoded ? std::string_view(decoded) : file).substr(ref.offset, ref.length);
  }
};

// Stretch boundaries, and what the helper read of each.
struct Stretch;

// The reading of `file`, the whole of library.json (at most 4 GiB).
class RecordReading {
 public:
  RecordReading(std::string_view file, LibraryIndex::Texts texts);
  ~RecordReading();
  RecordReading(const RecordReading&) = delete;
  RecordReading& operator=(const RecordReading&) = delete;

  // Reads every record; throws the json-domain Error that a reading in order meets
  // first. Once. In a large file helper threads read stretches from the end
  // meanwhile; they have ended when this returns.
  Records readInOrder();

 private:
  // A helper's work: reads the stretches no other reader took, from the end, until
  // the reading in order is over. Never fails (a failure is kept with its stretch).
  void helpFromTheEnd() noexcept;
  bool claim(std::size_t k) noexcept;
  std::size_t startOf(std::size_t k) const noexcept;

  std::string_view file_;
  bool keepTexts_;
  std::unique_ptr<Stretch[]> stretches_;
  std::size_t count_ = 1;  // stretch 0 is always the reading in order's
  std::atomic<bool> finished_{false};  // the reading in order is over: the helper stops
  // Two helpers: at 10k records (3 MB) the pass took 2 to 3 ms with one, about a
  // third of stowpadctl add-text.
  static constexpr std::size_t kHelpers = 2;
  HelperThread helpers_[kHelpers];
};

}  // namespace stowpad::index_reading
