#include "core/store/reading/index_reading.hpp"

#include <algorithm>
#include <atomic>
#include <exception>
#include <functional>
#include <memory>
#include <span>

#include "core/model/capture_decoder.hpp"
#include "core/platform/helper_thread.hpp"
#include "core/store/reading/library_reading.hpp"
#include "stowpad/platform/file_system.hpp"
#include "stowpad/platform/json_reader.hpp"
#include "stowpad/platform/safe_path.hpp"

namespace stowpad::index_reading {

namespace {

// Stretches of at least this size, and at most kMaxStretches of them: the helper takes
// a share of the file however much of a core it gets, and claiming costs nothing.
constexpr std::size_t kMinStretchBytes = 256u << 10;
constexpr std::size_t kMaxStretches = 16;
// A generous guess of bytes per record for reserving room (untouched capacity costs
// no memory).
constexpr std::size_t kBytesPerRecordGuess = 160;

// Keeps what the queries need of a record while the decoder checks all of it.
class SummarySink {
 public:
  SummarySink(std::string_view file, Records& records, LibraryIndex::Entry& entry, Summary& summary, bool keepTexts)
      : file_(file), records_(records), entry_(entry), summary_(summary), keepTexts_(keepTexts) {}

  void id(const Uuid& v) { entry_.id = v; }
  void name(std::string_view v) {
    if (keepTexts_) summary_.name = ref(v);
  }
  void kind(std::string_view) {}
  void date(double v) { entry_.date = v; }
  void file(std::string_view v) {
    summary_.file = ref(v);
    summary_.fileIsSafe = safe_path::isComponent(v);
  }
  void storagePath(std::optional<std::string_view> v) { summary_.storagePath = v ? std::optional(ref(*v)) : std::nullopt; }
  void collectionKind(std::optional<std::string_view>) {}
  void returnedToHomeAt(std::optional<double>) {}
  void text(std::optional<std::string_view> v) {
    if (keepTexts_) summary_.text = v ? std::optional(ref(*v)) : std::nullopt;
  }
  void batch(std::optional<Uuid>) {}
  void collectionDate(std::optional<double>) {}
  void collectionName(std::optional<std::string_view>) {}
  void collectionFavorite(std::optional<bool>) {}
  void collectionNumber(std::optional<std::int64_t>) {}
  void archived(bool) {}
  void recordID(std::optional<Uuid>) {}
  void offset(std::optional<double>) {}
  void trashed(bool v) { entry_.trashed = v; }
  void source(std::optional<CaptureSource>) {}
  void favorite(std::optional<bool>) {}
  void category(std::optional<CaptureCategory>) {}
  void origin(std::optional<CaptureOrigin>) {}

 private:
  // A view into the file stays one; a decoded text is copied aside.
  TextRef ref(std::string_view v) {
    const std::less<const char*> before;
    if (!v.empty() && !before(v.data(), file_.data()) && !before(file_.data() + file_.size(), v.data() + v.size())) {
      return {static_cast<std::uint32_t>(v.data() - file_.data()), static_cast<std::uint32_t>(v.size()), false};
    }
    const auto offset = static_cast<std::uint32_t>(records_.decoded.size());
    records_.decoded.append(v);
    return {offset, static_cast<std::uint32_t>(v.size()), true};
  }

  std::string_view file_;
  Records& records_;
  LibraryIndex::Entry& entry_;
  Summary& summary_;
  bool keepTexts_;
};

// Reads the array's records into `records` until one ends at or past `end` (false),
// or the array ends, and then the text (true).
bool readUntil(JsonReader& reader, CaptureDecoder<SummarySink>& decoder, std::string_view file, Records& records,
               std::size_t end, bool keepTexts) {
  while (reader.nextElement()) {
    reader.peek();  // past the white space before the object (or failing as reading it would)
    LibraryIndex::Entry& entry = records.entries.emplace_back();
    Summary& summary = records.summaries.emplace_back();
    summary.begin = static_cast<std::uint32_t>(reader.offset());
    SummarySink sink(file, records, entry, summary, keepTexts);
    decoder.read(sink);
    summary.end = static_cast<std::uint32_t>(reader.offset());
    if (summary.end >= end) return false;
  }
  reader.finish();
  return true;
}

// Appends `from`, read after `into`, with its decoded texts moved along.
void append(Records& into, const Records& from) {
  const auto base = static_cast<std::uint32_t>(into.decoded.size());
  into.decoded.append(from.decoded);
  into.entries.insert(into.entries.end(), from.entries.begin(), from.entries.end());
  const auto rebase = [base](TextRef& ref) {
    if (ref.decoded) ref.offset += base;
  };
  for (Summary summary : from.summaries) {
    rebase(summary.file);
    rebase(summary.name);
    if (summary.storagePath) rebase(*summary.storagePath);
    if (summary.text) rebase(*summary.text);
    into.summaries.push_back(summary);
  }
}

}  // namespace

// One stretch of the file, from the ',' at `begin` up to the record that ends at or
// past `end` (the next stretch's ','), as the helper read it.
struct Stretch {
  std::size_t begin = 0;
  std::size_t end = std::string_view::npos;
  Records records;
  std::size_t endedAt = 0;  // just past its last record
  bool reachedEnd = false;  // it read the end of the array, and the rest of the text
  std::exception_ptr error;
  std::atomic<bool> claimed{false};
  std::atomic<bool> done{false};
};

RecordReading::RecordReading(std::string_view file, LibraryIndex::Texts texts)
    : file_(file), keepTexts_(texts == LibraryIndex::Texts::keep) {
  // Stretches only pay where the thread that lists "Originals" helps: large files.
  if (file.size() <= library_reading::kPrefetchListingAbove) return;
  // Stretch starts: the ',' of the first "},{" after each share of the file.
  const std::size_t wanted = std::min(kMaxStretches, file_.size() / kMinStretchBytes);
  stretches_ = std::make_unique<Stretch[]>(std::max<std::size_t>(wanted, 1));
  for (std::size_t k = 1; k < wanted; ++k) {
    const std::size_t from = std::max(file_.size() / wanted * k, stretches_[count_ - 1].begin + 1);
    const std::size_t found = file_.find("},{", from);
    if (found == std::string_view::npos) break;
    stretches_[count_ - 1].end = found + 1;
    stretches_[count_++].begin = found + 1;
  }
}

// The helper reads the stretches: it ends before they do.
RecordReading::~RecordReading() {
  for (HelperThread& helper : helpers_) helper.join();
}

std::size_t RecordReading::startOf(std::size_t k) const noexcept {
  return k < count_ ? stretches_[k].begin : std::string_view::npos;
}

bool RecordReading::claim(std::size_t k) noexcept {
  return k >= count_ || !stretches_[k].claimed.exchange(true, std::memory_order_acq_rel);
}

void RecordReading::helpFromTheEnd() noexcept {
  for (std::size_t k = count_ - 1; k >= 1 && !finished_.load(std::memory_order_relaxed); --k) {
    // Another helper took it (or the reading in order, which then holds every one below).
    if (!claim(k)) continue;
    Stretch& stretch = stretches_[k];
    try {
      JsonReader reader(file_);
      reader.resumeTopArrayAt(stretch.begin);
      CaptureDecoder<SummarySink> decoder(reader);
      const std::size_t guess = (std::min(stretch.end, file_.size()) - stretch.begin) / kBytesPerRecordGuess + 1;
      stretch.records.entries.reserve(guess);
      stretch.records.summaries.reserve(guess);
      stretch.reachedEnd = readUntil(reader, decoder, file_, stretch.records, stretch.end, keepTexts_);
      stretch.endedAt = reader.offset();
    } catch (...) {
      stretch.error = std::current_exception();
    }
    stretch.done.store(true, std::memory_order_release);
    stretch.done.notify_one();
  }
}

Records RecordReading::readInOrder() {
  // However it ends, the helper stops at its next stretch, and is waited for.
  struct Finish {
    std::atomic<bool>& finished;
    std::span<HelperThread> helpers;
    ~Finish() {
      finished.store(true, std::memory_order_relaxed);
      for (HelperThread& helper : helpers) helper.join();
    }
  } finish{finished_, helpers_};
  // Stretches exist only in files large enough to repay a helper; a second helper
  // only where there are stretches enough for three readers.
  for (std::size_t h = 0; h < kHelpers && count_ > 1 + 2 * h; ++h) {
    helpers_[h].start(file_.size(), library_reading::kPrefetchListingAbove + 1, [this] { helpFromTheEnd(); });
  }

  Records records;
  const std::size_t guess = file_.size() / kBytesPerRecordGuess + 1;
  records.entries.reserve(guess);
  records.summaries.reserve(guess);
  // Far fewer page faults, which cost about 13 us each on our machines.
  fs::adviseLargePages(records.entries.data(), guess * sizeof(LibraryIndex::Entry));
  fs::adviseLargePages(records.summaries.data(), guess * sizeof(Summary));

  JsonReader reader(file_);
  if (reader.peek() != JsonReader::Kind::array) reader.fail("expected an array of captures");
  CaptureDecoder<SummarySink> decoder(reader);
  reader.beginArray();
  for (std::size_t k = 0;;) {
    // The stretch `k` is ours (or the helper's, from a start not proved): read it.
    if (readUntil(reader, decoder, file_, records, startOf(k + 1), keepTexts_)) return records;
    bool landed = reader.offset() == startOf(k + 1);  // the next start is proved
    ++k;
    // Stretches the helper read are taken whole while their starts are proved.
    while (!claim(k) && landed) {
      Stretch& stretch = stretches_[k];
      stretch.done.wait(false, std::memory_order_acquire);
      if (stretch.error) std::rethrow_exception(stretch.error);
      append(records, stretch.records);
      stretch.records = {};
      if (stretch.reachedEnd) return records;
      reader.resumeTopArrayAt(stretch.endedAt);
      landed = stretch.endedAt == startOf(k + 1);
      ++k;
    }
  }
}

}  // namespace stowpad::index_reading
