// ISO 8601 date-times as the queries take them: any text either fails or gives a
// finite time whose UTC form parses back to the same time when that form has a year
// of four digits (an offset can carry 9999-12-31 into the year 10000, or 0000-01-01
// into the year -1, which the four-digit form cannot write).
#include <cmath>
#include <cstdint>
#include <string>

#include "fuzz_support.hpp"
#include "stowpad/platform/timestamp.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace stowpad;
  const auto time = Timestamp::parseIso8601(std::string_view(reinterpret_cast<const char*>(data), size));
  if (!time) return 0;
  fuzzing::require(std::isfinite(time->seconds), "a parsed time is finite");
  const std::string text = time->iso8601();
  if (text.size() != 20 || text[0] == '-') return 0;
  const auto again = Timestamp::parseIso8601(text);
  fuzzing::require(again.has_value(), "the UTC form of a parsed time parses");
  fuzzing::require(again && again->seconds == time->seconds, "the UTC form gives the same time");
  return 0;
}
