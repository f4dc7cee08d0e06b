// JsonMatcher agrees with JsonWriter: the bytes the writer writes match, and any
// other bytes (one byte changed, cut short, longer) do not.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "stowpad/platform/json_matcher.hpp"
#include "stowpad/platform/json_writer.hpp"

namespace stowpad {
namespace {

// The same calls, made on a writer and on a matcher.
struct Case {
  const char* name;
  // Both functions must make the same calls in the same order, or a mismatch would say nothing
  // about the matcher.
  std::function<void(JsonWriter&)> write;
  std::function<void(JsonMatcher&)> match;
};

// The generic lambda compiles for a writer as well as a matcher, so one body serves both.
#define CALLS(body) [](auto& w) { body; }
// Pastes the body twice, once for each side. Commas in a body must stay inside parentheses,
// because the preprocessor would take a bare one as the start of another argument.
#define CASE(name, body) Case{name, CALLS(body), CALLS(body)}

std::vector<Case> cases() {
  return {
      CASE("empty object", w.beginObject(); w.endObject()),
      CASE("plain members", w.beginObject(); w.plainKey("a"); w.integer(-12); w.plainKey("b"); w.boolean(true);
           w.plainKey("c"); w.null(); w.endObject()),
      CASE("numbers", w.beginArray(); w.number(726000000.5); w.number(0.1); w.number(-0.0); w.number(1e300);
           w.number(1e-7); w.unsignedInteger(std::numeric_limits<std::uint64_t>::max());
           w.integer(std::numeric_limits<std::int64_t>::min()); w.endArray()),
      CASE("strings that need escapes", w.beginArray(); w.string("a/b"); w.string("say \"hi\"\\");
           w.string(std::string("\x01\n\t", 3)); w.endArray()),
      CASE("strings without escapes", w.beginArray(); w.string(""); w.string("Résumé 会议 😀");
           w.string(std::string(100, 'x')); w.endArray()),
      CASE("escapes among the last bytes of long strings", w.beginArray(); w.string(std::string(17, 'a') + "\n");
           w.string(std::string(30, 'b') + "/c"); w.string("\"" + std::string(20, 'd')); w.endArray()),
      CASE("identifiers", w.beginObject(); w.plainKey("id"); w.plainString("0CDD8982-2135-4FB1-9F16-6329836EC990");
           w.plainKey("origin"); w.plainString("quickNote"); w.plainKey("empty"); w.plainString(""); w.endObject()),
      CASE("nested", w.beginArray(); w.beginObject(); w.plainKey("x"); w.beginArray(); w.endArray(); w.endObject();
           w.beginObject(); w.endObject(); w.endArray()),
  };
}

TEST(JsonMatcherTest, MatchesExactlyWhatTheWriterWrites) {
  for (const Case& c : cases()) {
    SCOPED_TRACE(c.name);
    JsonWriter writer;
    c.write(writer);
    const std::string written = writer.text();
    {
      JsonMatcher matcher(written);
      c.match(matcher);
      // The exact bytes must match first; without this, a matcher that refuses everything would
      // pass the checks below.
      EXPECT_TRUE(matcher.matchedWhole()) << written;
    }
    for (std::size_t at = 0; at < written.size(); ++at) {
      std::string changed = written;
      // A 'z' becomes 'y' and any other byte becomes 'z', so the changed text always differs from
      // the written one in exactly one place.
      changed[at] = changed[at] == 'z' ? 'y' : 'z';
      JsonMatcher matcher(changed);
      c.match(matcher);
      EXPECT_FALSE(matcher.matchedWhole()) << changed;
    }
    // Every case writes at least an opening and a closing bracket, so there is always a last byte
    // to cut. The longer texts begin with a full match, so matchedWhole must also notice bytes
    // left over.
    for (const std::string& other : {written.substr(0, written.size() - 1), written + " ", written + ","}) {
      JsonMatcher matcher(other);
      c.match(matcher);
      EXPECT_FALSE(matcher.matchedWhole()) << other;
    }
  }
}

// The bytes offered are what a careless writer might produce for each value, so a plain comparison
// would succeed. The matcher has to refuse the value itself, as the writer does.
TEST(JsonMatcherTest, ValuesTheWriterRefusesNeverMatch) {
  struct Refused {
    const char* name;
    std::function<void(JsonMatcher&)> call;
    // The text the matcher is given, with quotes and escapes already in place.
    const char* bytes;
  };
  const Refused refused[] = {
      {"not a number", [](JsonMatcher& m) { m.number(std::nan("")); }, "nan"},
      {"infinity", [](JsonMatcher& m) { m.number(std::numeric_limits<double>::infinity()); }, "inf"},
      {"invalid UTF-8 without escapes", [](JsonMatcher& m) { m.string("\xff"); }, "\"\xff\""},
      {"invalid UTF-8 with escapes", [](JsonMatcher& m) { m.string("/\xc0\xaf"); }, "\"\\/\xc0\xaf\""},
  };
  for (const Refused& r : refused) {
    JsonMatcher matcher(r.bytes);
    r.call(matcher);
    EXPECT_FALSE(matcher.matchedWhole()) << r.name;
  }
}

}  // namespace
}  // namespace stowpad
