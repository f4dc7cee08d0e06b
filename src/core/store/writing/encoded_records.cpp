#include "core/store/writing/encoded_records.hpp"

#include <algorithm>
#include <cstring>
#include <functional>

#include "core/model/capture_coding.hpp"
#include "core/store/writing/in_place_matching.hpp"
#include "stowpad/platform/json_writer.hpp"

namespace stowpad {

namespace {

// How far from where the last record was found a record is looked for by id: enough
// for the removals and insertions of one save, small enough to stay cheap.
constexpr std::ptrdiff_t kSearchWindow = 16;
// Kept bytes are compacted when the buffers holding them are more than twice their
// size, plus this much.
constexpr std::size_t kCompactionSlack = 1u << 20;
// The output buffer is kept for the next save unless it holds less than half of its
// capacity, and never below this size (smaller fresh bytes are copied out of it).
constexpr std::size_t kSmallOutput = 64u << 10;
constexpr std::string_view kIdPrefix = "{\"id\":\"";
// Records per part of a save: each part is written, and on its way to the disk, while
// the next is matched.
constexpr std::size_t kFirstPartRecords = 512;
constexpr std::size_t kPartRecords = 16384;

}  // namespace

// Something that holds kept bytes: a file read whole, or text this class wrote.
struct EncodedRecords::Owner {
  fs::FileBuffer file;
  std::string text;

  std::string_view bytes() const noexcept { return file.size() != 0 ? file.view() : std::string_view(text); }
  std::size_t capacity() const noexcept { return file.size() != 0 ? file.size() : text.capacity(); }
  bool holds(const char* at) const noexcept {
    const std::string_view b = bytes();
    return !b.empty() && !std::less<const char*>{}(at, b.data()) && std::less<const char*>{}(at, b.data() + b.size());
  }
};

EncodedRecords::EncodedRecords() = default;
EncodedRecords::~EncodedRecords() {
  // Its helper reads kept_: joined before anything it reads goes.
  matching_.reset();
}

void EncodedRecords::clear(std::size_t lastFileSize) noexcept {
  matching_.reset();
  saving_ = nullptr;
  owners_.clear();
  kept_.clear();
  shift_ = 0;
  lastFileSize_ = lastFileSize;
  nextKept_.clear();
  fresh_.clear();
  part_.clear();
  gathered_.clear();
}

void EncodedRecords::adoptRead(fs::FileBuffer file, const std::vector<std::size_t>& ends) {
  clear();
  auto owner = std::make_unique<Owner>();
  owner->file = std::move(file);
  const std::string_view bytes = owner->file.view();
  lastFileSize_ = bytes.size();
  kept_.reserve(ends.size());
  std::size_t at = 0;
  for (const std::size_t end : ends) {
    // Past the white space, '[' or ',' before the element.
    while (at < end && (bytes[at] == '[' || bytes[at] == ',' || bytes[at] == ' ' || bytes[at] == '\n' ||
                        bytes[at] == '\r' || bytes[at] == '\t')) {
      ++at;
    }
    kept_.push_back(bytes.substr(at, end - at));
    at = end;
  }
  owners_.push_back(std::move(owner));
}

std::string_view EncodedRecords::candidate(const Capture& capture, std::size_t position) {
  if (kept_.empty()) return {};
  const auto id = capture.id.text();
  const auto sameId = [&](std::string_view bytes) {
    return bytes.size() > kIdPrefix.size() + id.size() && bytes.starts_with(kIdPrefix) &&
           std::memcmp(bytes.data() + kIdPrefix.size(), id.data(), id.size()) == 0;
  };
  const auto count = static_cast<std::ptrdiff_t>(kept_.size());
  const std::ptrdiff_t guess = static_cast<std::ptrdiff_t>(position) + shift_;
  for (std::ptrdiff_t distance = 0; distance <= kSearchWindow; ++distance) {
    for (const std::ptrdiff_t at : {guess + distance, guess - distance}) {
      if (at < 0 || at >= count || !sameId(kept_[static_cast<std::size_t>(at)])) continue;
      shift_ = at - static_cast<std::ptrdiff_t>(position);
      return kept_[static_cast<std::size_t>(at)];
    }
  }
  return {};
}

void EncodedRecords::begin(const std::vector<Capture>& captures) {
  endSave();
  saving_ = &captures;
  given_ = 0;
  givenBytes_ = 0;
  reused_ = 0;
  live_ = 0;
  closed_ = false;
  shift_ = 0;
  // The records that changed are encoded into the buffer kept from the last save.
  output_.clear();
  fresh_.clear();
  // Every entry is set as its record is given: no need to clear what the list held.
  if (nextKept_.capacity() < captures.size()) nextKept_.reserve(captures.size() + captures.size() / 8);
  nextKept_.resize(captures.size());
  // Most records are where they were: those still at their place are found first,
  // chunk by chunk (matching is the bulk of a save's work).
  if (!kept_.empty()) matching_ = std::make_unique<InPlaceMatching>(captures, kept_);
}

EncodedRecords::Piece EncodedRecords::place(std::size_t i) {
  const Capture& capture = (*saving_)[i];
  if (shift_ == 0 && matching_) {
    const std::uint8_t flags = matching_->flags(i);
    if ((flags & InPlaceMatching::kSame) != 0) {
      return Piece{.kept = kept_[i], .commaAfter = (flags & InPlaceMatching::kCommaAfter) != 0};
    }
  }
  // Try where the record would be (a different record fails at its id), then look
  // for it by id nearby.
  const auto guess = static_cast<std::ptrdiff_t>(i) + shift_;
  const std::string_view tried =
      guess >= 0 && static_cast<std::size_t>(guess) < kept_.size() ? kept_[static_cast<std::size_t>(guess)] : std::string_view();
  if (!tried.empty() && encodesAs(capture, tried)) {
    return Piece{.kept = tried, .commaAfter = InPlaceMatching::followedByComma(tried)};
  }
  const std::string_view kept = candidate(capture, i);
  if (!kept.empty() && kept.data() != tried.data() && encodesAs(capture, kept)) {
    return Piece{.kept = kept, .commaAfter = InPlaceMatching::followedByComma(kept)};
  }
  if (fresh_.empty() && kept_.empty()) {
    // Everything is encoded afresh: room for a file the size of the last one (or
    // a generous guess), so that the buffer never doubles while it is filled.
    output_.reserve(std::max(lastFileSize_ + lastFileSize_ / 8, saving_->size() * 320) + 4096);
  }
  const std::size_t offset = output_.size();
  JsonWriter writer;
  writer.reuse(std::move(output_));
  try {
    writeCapture(writer, capture);
  } catch (...) {
    output_ = writer.take();
    throw;
  }
  output_ = writer.take();
  const std::size_t size = output_.size() - offset;
  fresh_.push_back(Fresh{i, offset, size});
  if (fresh_.size() == 256 && kept_.empty() && saving_->size() > 256) {
    // Room for the rest at the size of the records so far (see encodeCaptures).
    output_.reserve(output_.size() / 256 * saving_->size() * 9 / 8 + 4096);
  }
  output_.push_back(',');
  return Piece{.kept = {}, .offset = offset, .size = size, .fresh = true, .commaAfter = true};
}

std::span<const std::string_view> EncodedRecords::nextPart() {
  gathered_.clear();
  if (saving_ == nullptr || closed_) return {};
  const std::size_t count = saving_->size();
  // The first part is small, so that writing starts soon; later parts are larger
  // (fewer calls), while the helper matches the last records.
  const std::size_t end = std::min(count, given_ + std::clamp<std::size_t>(given_, kFirstPartRecords, kPartRecords));
  if (matching_) matching_->awaitUpTo(end);
  const std::size_t first = given_;
  part_.clear();
  for (std::size_t i = first; i < end; ++i) {
    const Piece piece = place(i);
    part_.push_back(piece);
    // Fresh records get their place at commit (the output buffer may still move).
    nextKept_[i] = piece.fresh ? std::string_view() : piece.kept;
    reused_ += piece.fresh ? 0 : 1;
    live_ += (piece.fresh ? piece.size : piece.kept.size()) + 1;
  }

  // '[' before the first record, commas between records, ']' after the last: records
  // that lie back to back with a comma between them (kept from one file, or encoded
  // together) become one piece.
  if (first == 0) gathered_.emplace_back("[");
  const char* runStart = nullptr;
  const char* runEnd = nullptr;
  bool commaAfterRun = false;
  for (std::size_t i = first; i < end; ++i) {
    const Piece& piece = part_[i - first];
    const std::string_view bytes =
        piece.fresh ? std::string_view(output_).substr(piece.offset, piece.size) : piece.kept;
    const bool joins = runStart != nullptr && runEnd + 1 == bytes.data() && commaAfterRun;
    commaAfterRun = piece.commaAfter;
    if (joins) {
      runEnd = bytes.data() + bytes.size();
      continue;
    }
    if (runStart != nullptr) gathered_.emplace_back(runStart, static_cast<std::size_t>(runEnd - runStart));
    if (i != 0) gathered_.emplace_back(",");
    runStart = bytes.data();
    runEnd = bytes.data() + bytes.size();
  }
  if (runStart != nullptr) gathered_.emplace_back(runStart, static_cast<std::size_t>(runEnd - runStart));
  given_ = end;
  if (end == count) {
    gathered_.emplace_back("]");
    closed_ = true;
  }
  for (const std::string_view piece : gathered_) givenBytes_ += piece.size();
  return gathered_;
}

void EncodedRecords::abandon() noexcept { endSave(); }

void EncodedRecords::endSave() noexcept {
  matching_.reset();
  saving_ = nullptr;
  part_.clear();
  gathered_.clear();
}

void EncodedRecords::commit() noexcept {
  const bool whole = saving_ != nullptr && closed_;
  // Every record of the last file still in use: no buffer can have become unused.
  const bool everyKeptReused = reused_ == kept_.size();
  endSave();  // the helper reads the kept bytes about to change
  if (!whole) return;
  try {
    lastFileSize_ = givenBytes_;
    if (!fresh_.empty()) {
      const char* base = keepFreshBytes();
      for (const Fresh& fresh : fresh_) nextKept_[fresh.index] = std::string_view(base + fresh.offset, fresh.size);
    }
    kept_.swap(nextKept_);
    if (!everyKeptReused) dropUnusedOwners();
    compactIfSparse(live_);
  } catch (...) {
    clear();  // out of memory: the next save encodes everything
  }
}

const char* EncodedRecords::keepFreshBytes() {
  // A few fresh records (the usual save) join the small ones of earlier saves in a
  // buffer that is never reallocated, so that kept bytes stay where they are and
  // small saves do not each add a buffer.
  if (output_.size() <= kSmallOutput / 4) {
    Owner* last = owners_.empty() ? nullptr : owners_.back().get();
    if (last == nullptr || last->file.size() != 0 || last->text.capacity() - last->text.size() < output_.size()) {
      owners_.push_back(std::make_unique<Owner>());
      last = owners_.back().get();
      last->text.reserve(kSmallOutput);
    }
    const std::size_t offset = last->text.size();
    last->text.append(output_);
    return last->text.data() + offset;
  }
  // Many: in a buffer of their own when they fill little of the output buffer
  // (which then stays for the next save), else the output buffer itself.
  auto owner = std::make_unique<Owner>();
  if (output_.capacity() > kSmallOutput && output_.size() < output_.capacity() / 2) owner->text = output_;
  else owner->text = std::move(output_);
  owners_.push_back(std::move(owner));
  return owners_.back()->text.data();
}

void EncodedRecords::dropUnusedOwners() {
  // Owners by address, so that the owner of a record is found by bisection (most
  // records lie in the same owner as the record before them).
  std::vector<std::size_t> byAddress(owners_.size());
  for (std::size_t o = 0; o < owners_.size(); ++o) byAddress[o] = o;
  std::sort(byAddress.begin(), byAddress.end(), [&](std::size_t a, std::size_t b) {
    return std::less<const char*>{}(owners_[a]->bytes().data(), owners_[b]->bytes().data());
  });
  std::vector<bool> used(owners_.size(), false);
  std::size_t last = owners_.size();  // the owner of the record before, once found
  for (const std::string_view bytes : kept_) {
    if (last < owners_.size() && owners_[last]->holds(bytes.data())) continue;
    const auto after = std::upper_bound(byAddress.begin(), byAddress.end(), bytes.data(), [&](const char* at, std::size_t o) {
      return std::less<const char*>{}(at, owners_[o]->bytes().data());
    });
    if (after == byAddress.begin() || !owners_[*(after - 1)]->holds(bytes.data())) continue;  // cannot happen
    last = *(after - 1);
    used[last] = true;
  }
  std::size_t kept = 0;
  for (std::size_t o = 0; o < owners_.size(); ++o) {
    if (used[o]) {
      owners_[kept++] = std::move(owners_[o]);
      continue;
    }
    // A buffer no record needs any more may serve as the next output buffer.
    std::string& text = owners_[o]->text;
    if (text.capacity() > output_.capacity()) output_ = std::move(text);
  }
  owners_.resize(kept);
}

void EncodedRecords::compactIfSparse(std::size_t live) {
  std::size_t held = 0;
  for (const auto& owner : owners_) held += owner->capacity();
  if (held <= 2 * live + kCompactionSlack) return;
  // Copy every kept record into one buffer (the output buffer when it is large enough).
  auto owner = std::make_unique<Owner>();
  owner->text = std::move(output_);
  owner->text.clear();
  owner->text.reserve(live);
  for (std::string_view& bytes : kept_) {
    const std::size_t offset = owner->text.size();
    owner->text.append(bytes);
    owner->text.push_back(',');
    bytes = std::string_view(owner->text.data() + offset, bytes.size());
  }
  output_.clear();
  owners_.clear();
  owners_.push_back(std::move(owner));
}

}  // namespace stowpad
