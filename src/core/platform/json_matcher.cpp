#include "stowpad/platform/json_matcher.hpp"

#include <charconv>
#include <cmath>

#include "core/platform/byte_scan.hpp"
#include "stowpad/platform/json_reader.hpp"
#include "stowpad/platform/json_writer.hpp"

namespace stowpad {

void JsonMatcher::integer(std::int64_t value) noexcept {
  separate();
  char buffer[24];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
  expect(std::string_view(buffer, static_cast<std::size_t>(result.ptr - buffer)));
  needComma_ = true;
}

void JsonMatcher::unsignedInteger(std::uint64_t value) noexcept {
  separate();
  char buffer[24];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
  expect(std::string_view(buffer, static_cast<std::size_t>(result.ptr - buffer)));
  needComma_ = true;
}

void JsonMatcher::number(double value) noexcept {
  separate();
  if (!std::isfinite(value)) fail();  // the writer refuses it
  if (!matching_) return;
  char buffer[JsonWriter::kMaxNumberLength];
  const char* end = JsonWriter::formatNumber(value, buffer);
  expect(std::string_view(buffer, static_cast<std::size_t>(end - buffer)));
  needComma_ = true;
}

void JsonMatcher::string(std::string_view value) {
  separate();
  needComma_ = true;
  if (!matching_) return;
  const auto* s = reinterpret_cast<const unsigned char*>(value.data());
  bool sawHigh = false;
  if (byte_scan::findSpecial<true>(s, 0, value.size(), sawHigh) == value.size()) {
    // Nothing to escape: the writer writes the text as it is, between quotes.
    if (sawHigh && !isValidUtf8(value)) {
      fail();  // the writer refuses it
      return;
    }
    expect("\"");
    expect(value);
    expect("\"");
    return;
  }
  scratch_.clear();
  try {
    JsonWriter::appendEscaped(scratch_, value);
  } catch (...) {
    fail();  // the writer refuses it (not UTF-8)
    return;
  }
  expect(scratch_);
}

}  // namespace stowpad
