// JsonMatcher: tells whether JsonWriter, given the same calls, would write exactly
// some expected bytes, without writing anything. It proves that bytes kept from an
// earlier write are what a fresh encoding would give, at a fraction of the cost of
// encoding (no output memory is touched). Every call after the first difference is
// a cheap no-op; a value the writer would refuse (a non-finite number, text that is
// not UTF-8) counts as a difference.
// One matcher per check and thread.
#pragma once

#include <cstdint>
#include <cstring>
#include <string_view>

// Fragments of a fixed spelling compare as a few loads only when the calls that
// pass them are inlined into the caller, where their sizes are constants.
#define STOWPAD_MATCHER_INLINE [[gnu::always_inline]] inline

namespace stowpad {

class JsonMatcher {
 public:
  explicit JsonMatcher(std::string_view expected) noexcept : expected_(expected) {}

  // Defined here so that the fragments of a fixed spelling (keys, punctuation)
  // compile to a few comparisons: matching is several times cheaper than encoding.
  STOWPAD_MATCHER_INLINE void beginObject() noexcept {
    separate();
    expect("{");
    needComma_ = false;
  }
  STOWPAD_MATCHER_INLINE void endObject() noexcept {
    expect("}");
    needComma_ = true;
  }
  STOWPAD_MATCHER_INLINE void beginArray() noexcept {
    separate();
    expect("[");
    needComma_ = false;
  }
  STOWPAD_MATCHER_INLINE void endArray() noexcept {
    expect("]");
    needComma_ = true;
  }
  STOWPAD_MATCHER_INLINE void plainKey(std::string_view name) noexcept {
    separate();
    expect("\"");
    expect(name);
    expect("\":");
    afterKey_ = true;
  }
  STOWPAD_MATCHER_INLINE void null() noexcept {
    separate();
    expect("null");
    needComma_ = true;
  }
  STOWPAD_MATCHER_INLINE void boolean(bool value) noexcept {
    separate();
    if (value) expect("true");
    else expect("false");
    needComma_ = true;
  }
  void integer(std::int64_t value) noexcept;
  void unsignedInteger(std::uint64_t value) noexcept;
  void number(double value) noexcept;
  void string(std::string_view value);
  // Text known to need no escaping (see JsonWriter::plainString).
  STOWPAD_MATCHER_INLINE void plainString(std::string_view value) noexcept {
    separate();
    needComma_ = true;
    expectQuoted(value);
  }

  // True when every call so far matched and they covered all of the expected bytes.
  bool matchedWhole() const noexcept { return matching_ && at_ == expected_.size(); }

 private:
  // The writer's comma rule (see JsonWriter).
  STOWPAD_MATCHER_INLINE void separate() noexcept {
    if (afterKey_) {
      afterKey_ = false;
      return;
    }
    if (needComma_) expect(",");
  }
  // `value` between quotes, as text with nothing to escape is written: one comparison.
  STOWPAD_MATCHER_INLINE void expectQuoted(std::string_view value) noexcept {
    if (expected_.size() - at_ < value.size() + 2 || expected_[at_] != '"' || expected_[at_ + value.size() + 1] != '"' ||
        std::memcmp(expected_.data() + at_ + 1, value.data(), value.size()) != 0) {
      fail();
      return;
    }
    at_ += value.size() + 2;
  }
  STOWPAD_MATCHER_INLINE void expect(std::string_view fragment) noexcept {
    if (expected_.size() - at_ < fragment.size() ||
        std::memcmp(expected_.data() + at_, fragment.data(), fragment.size()) != 0) {
      fail();
      return;
    }
    at_ += fragment.size();
  }

  void fail() noexcept {
    matching_ = false;
    expected_ = std::string_view("", 0);  // nothing non-empty matches from here on
    at_ = 0;
  }

  std::string_view expected_;
  std::size_t at_ = 0;
  bool matching_ = true;
  bool needComma_ = false;
  bool afterKey_ = false;
};

}  // namespace stowpad
