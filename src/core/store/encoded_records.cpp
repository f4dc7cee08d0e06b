#include "core/store/encoded_records.hpp"

#include <algorithm>
#include <cstring>
#include <functional>
#include <system_error>
#include <thread>

#include "core/model/capture_coding.hpp"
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
// From this many records on, matching is split over two threads (below, starting a
// thread costs more than it saves; at 10k records matching takes 3-5 ms).
constexpr std::size_t kMatchOnTwoThreadsFrom = 4'000;
// What matchInPlace tells of a record.
constexpr std::uint8_t kSame = 1;        // its kept bytes spell it
constexpr std::uint8_t kCommaAfter = 2;  // and a comma follows them

// Every kept record is followed by at least one byte of its buffer: the comma or
// white space before the next element, or the closing bracket.
bool followedByComma(std::string_view kept) noexcept { return kept.data()[kept.size()] == ','; }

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
EncodedRecords::~EncodedRecords() = default;

void EncodedRecords::clear(std::size_t lastFileSize) noexcept {
  owners_.clear();
  kept_.clear();
  shift_ = 0;
  lastFileSize_ = lastFileSize;
  next_.clear();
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

std::vector<std::uint8_t> EncodedRecords::matchInPlace(const std::vector<Capture>& captures) const {
  const std::size_t count = std::min(captures.size(), kept_.size());
  if (count < kMatchOnTwoThreadsFrom) return {};
  std::vector<std::uint8_t> same(count, 0);
  const auto match = [&](std::size_t from, std::size_t to) noexcept {
    for (std::size_t i = from; i < to; ++i) {
      try {
        // Whether a comma follows is read now, while the record's bytes are in cache.
        same[i] = encodesAs(captures[i], kept_[i]) ? (kSame | (followedByComma(kept_[i]) ? kCommaAfter : 0)) : 0;
      } catch (...) {
        same[i] = 0;  // out of memory: matched again (or encoded) one by one below
      }
    }
  };
  const std::size_t half = count / 2;
  try {
    std::thread other(match, half, count);
    match(0, half);
    other.join();
  } catch (const std::system_error&) {
    return {};  // no thread to be had: matched one by one below
  }
  return same;
}

std::span<const std::string_view> EncodedRecords::prepare(const std::vector<Capture>& captures) {
  // Room to grow by a few records between saves without fresh memory each time.
  if (next_.capacity() < captures.size()) next_.reserve(captures.size() + captures.size() / 8);
  next_.assign(captures.size(), Piece{});
  shift_ = 0;
  // The records that changed are encoded into the buffer kept from the last save.
  output_.clear();
  JsonWriter writer;
  std::size_t freshCount = 0;
  // Most records are where they were. For a large library the records still at their
  // place are found on two threads first (matching is the bulk of a save's work).
  const std::vector<std::uint8_t> inPlace = matchInPlace(captures);
  for (std::size_t i = 0; i < captures.size(); ++i) {
    if (shift_ == 0 && i < inPlace.size() && inPlace[i] != 0) {
      next_[i].kept = kept_[i];
      next_[i].commaAfter = (inPlace[i] & kCommaAfter) != 0;
      continue;
    }
    // Try where the record would be (a different record fails at its id), then look
    // for it by id nearby.
    const auto guess = static_cast<std::ptrdiff_t>(i) + shift_;
    const std::string_view tried =
        guess >= 0 && static_cast<std::size_t>(guess) < kept_.size() ? kept_[static_cast<std::size_t>(guess)] : std::string_view();
    if (!tried.empty() && encodesAs(captures[i], tried)) {
      next_[i].kept = tried;
      next_[i].commaAfter = followedByComma(tried);
      continue;
    }
    const std::string_view kept = candidate(captures[i], i);
    if (!kept.empty() && kept.data() != tried.data() && encodesAs(captures[i], kept)) {
      next_[i].kept = kept;
      next_[i].commaAfter = followedByComma(kept);
      continue;
    }
    if (freshCount++ == 0 && kept_.empty()) {
      // Everything is encoded afresh: room for a file the size of the last one (or
      // a generous guess), so that the buffer never doubles while it is filled.
      output_.reserve(std::max(lastFileSize_ + lastFileSize_ / 8, captures.size() * 320) + 4096);
    }
    const std::size_t offset = output_.size();
    writer.reuse(std::move(output_));
    try {
      writeCapture(writer, captures[i]);
    } catch (...) {
      output_ = writer.take();
      next_.clear();
      throw;
    }
    output_ = writer.take();
    if (freshCount == 256 && kept_.empty() && captures.size() > 256) {
      // Room for the rest at the size of the records so far (see encodeCaptures).
      output_.reserve(output_.size() / 256 * captures.size() * 9 / 8 + 4096);
    }
    next_[i].offset = offset;
    next_[i].size = output_.size() - offset;
    next_[i].fresh = true;
    next_[i].commaAfter = true;
    output_.push_back(',');
  }

  // '[', the records separated by commas, ']': records that lie back to back with a
  // comma between them (kept from one file, or encoded together) become one piece.
  gathered_.clear();
  gathered_.emplace_back("[");
  const char* runStart = nullptr;
  const char* runEnd = nullptr;
  bool commaAfterRun = false;
  for (std::size_t i = 0; i < next_.size(); ++i) {
    const Piece& piece = next_[i];
    const std::string_view bytes =
        piece.fresh ? std::string_view(output_).substr(piece.offset, piece.size) : piece.kept;
    const bool joins = runStart != nullptr && runEnd + 1 == bytes.data() && commaAfterRun;
    commaAfterRun = piece.commaAfter;
    if (joins) {
      runEnd = bytes.data() + bytes.size();
      continue;
    }
    if (runStart != nullptr) {
      gathered_.emplace_back(runStart, static_cast<std::size_t>(runEnd - runStart));
      gathered_.emplace_back(",");
    }
    runStart = bytes.data();
    runEnd = bytes.data() + bytes.size();
  }
  if (runStart != nullptr) gathered_.emplace_back(runStart, static_cast<std::size_t>(runEnd - runStart));
  gathered_.emplace_back("]");
  return gathered_;
}

void EncodedRecords::commit() noexcept {
  try {
    lastFileSize_ = 0;
    for (const std::string_view piece : gathered_) lastFileSize_ += piece.size();
    const char* freshBase = output_.empty() ? nullptr : keepFreshBytes();
    kept_.resize(next_.size());
    std::size_t live = 0;
    for (std::size_t i = 0; i < next_.size(); ++i) {
      const Piece& piece = next_[i];
      kept_[i] = piece.fresh ? std::string_view(freshBase + piece.offset, piece.size) : piece.kept;
      live += kept_[i].size() + 1;
    }
    next_.clear();
    gathered_.clear();
    dropUnusedOwners();
    compactIfSparse(live);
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
