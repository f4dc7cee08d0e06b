// isValidUtf8 on both of its paths: every kind of fault, at every position of a
// text long enough for the sixteen-byte blocks, is found by each, and they agree.
#include "core/platform/utf8_validation.hpp"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "stowpad/platform/json_reader.hpp"

namespace stowpad {
namespace {

using utf8_validation::Path;

bool validOn(Path path, const std::string& text) {
  const Path before = utf8_validation::force(path);
  const bool valid = isValidUtf8(text);
  utf8_validation::force(before);
  return valid;
}

struct Case {
  const char* what;
  std::string bytes;
  bool valid;
};

const std::vector<Case>& cases() {
  static const std::vector<Case> table = {
      {"ASCII", "a", true},
      {"two bytes", "\xC3\xA9", true},
      {"three bytes", "\xE2\x82\xAC", true},
      {"four bytes", "\xF0\x9F\x98\x80", true},
      {"highest code point", "\xF4\x8F\xBF\xBF", true},
      {"lone continuation", "\x80", false},
      {"overlong two bytes", "\xC0\xAF", false},
      {"overlong three bytes", "\xE0\x80\xAF", false},
      {"overlong four bytes", "\xF0\x80\x80\xAF", false},
      {"surrogate", "\xED\xA0\x80", false},
      {"past U+10FFFF", "\xF4\x90\x80\x80", false},
      {"F5 lead", "\xF5\x80\x80\x80", false},
      {"lead without continuation",
       "\xC3"
       "a",
       false},
      {"three-byte form cut short", "\xE2\x82", false},
      {"continuation too many", "\xC3\xA9\xA9", false},
  };
  return table;
}

TEST(Utf8ValidationTest, EachFaultAtEveryPositionOnBothPaths) {
  for (const Case& c : cases()) {
    for (std::size_t at = 0; at <= 40; ++at) {
      // ASCII around the bytes, with a two-byte character before them, so that the
      // bytes fall at every place of one block and across two.
      const std::string before = at >= 2 ? "\xC3\xA9" + std::string(at - 2, 'x') : std::string(at, 'x');
      const std::string text = before + c.bytes + std::string(40 - at, 'y');
      SCOPED_TRACE(std::string(c.what) + " at " + std::to_string(at));
      EXPECT_EQ(validOn(Path::plain, text), c.valid);
      EXPECT_EQ(validOn(Path::fastest, text), c.valid);
    }
    EXPECT_EQ(validOn(Path::plain, c.bytes), c.valid) << c.what << " alone";
  }
}

TEST(Utf8ValidationTest, PathsAgreeOnLongMixedTexts) {
  std::string text;
  for (int i = 0; i < 500; ++i) text += "note \xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80 ";
  EXPECT_TRUE(validOn(Path::plain, text));
  EXPECT_TRUE(validOn(Path::fastest, text));
  for (std::size_t cut = text.size() - 40; cut < text.size(); ++cut) {
    const std::string shortened = text.substr(0, cut);
    EXPECT_EQ(validOn(Path::plain, shortened), validOn(Path::fastest, shortened)) << cut;
  }
}

}  // namespace
}  // namespace stowpad
