/*
 * Compares the JSON text that a run of values would produce with expected text, piece by piece,
 * instead of building the output first. Numbers are formatted into stack buffers, and strings are
 * escaped on the fly as the writer does. matching_ carries the outcome between calls, so later
 * work can be skipped after a mismatch.
 */
#include "stowpad/platform/json_matcher.hpp"

#include <charconv>
#include <cmath>

#include "core/platform/byte_scan.hpp"
#include "stowpad/platform/json_reader.hpp"
#include "stowpad/platform/json_writer.hpp"

namespace stowpad {

void JsonMatcher::integer(std::int64_t value) noexcept {
  separate();
  // The longest 64-bit integer takes 20 characters, sign included, so to_chars cannot run out of
  // room and its error code needs no check.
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
  static constexpr char kHex[] = "0123456789abcdef";
  const auto* s = reinterpret_cast<const unsigned char*>(value.data());
  const std::size_t n = value.size();
  bool sawHigh = false;
  // The true argument makes the scan stop at '/' as well, because the writer's form escapes it.
  std::size_t special = byte_scan::findSpecial<true>(s, 0, n, sawHigh);
  if (special == n) {
    // Nothing to escape (most text).
    expectQuoted(value);
    if (sawHigh && matching_ && !isValidUtf8(value)) fail();  // the writer refuses it
    return;
  }
  // The writer's escaping (JsonWriter::appendEscaped), compared piece by piece.
  expect("\"");
  // The first round uses the scan made above. For a/b the pieces are a quote, a, \/, b and a
  // quote; the last run ends at n and leaves the loop.
  for (std::size_t at = 0;; special = byte_scan::findSpecial<true>(s, at, n, sawHigh)) {
    expect(value.substr(at, special - at));
    if (special == n || !matching_) break;
    const unsigned char c = s[special];
    switch (c) {
      case '"': expect("\\\""); break;
      case '\\': expect("\\\\"); break;
      case '/': expect("\\/"); break;
      case '\b': expect("\\b"); break;
      case '\f': expect("\\f"); break;
      case '\n': expect("\\n"); break;
      case '\r': expect("\\r"); break;
      case '\t': expect("\\t"); break;
      default: {
        const char escaped[6] = {'\\', 'u', '0', '0', kHex[c >> 4], kHex[c & 0xF]};
        expect(std::string_view(escaped, sizeof escaped));
      }
    }
    at = special + 1;
  }
  expect("\"");
  if (sawHigh && matching_ && !isValidUtf8(value)) fail();  // the writer refuses it
}

}  // namespace stowpad
