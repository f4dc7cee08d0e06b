/*
 * Checks the JSON reader, the JSON writer and the UTF-8 validator against fixed expectations and
 * simple references: std::from_chars for numbers, a bytewise escaper for strings and a plain
 * decoder for UTF-8. Texts go through parseJson and are compared as values; values go through
 * writeJson and in several tests back through parseJson, so each side also checks the other. The
 * random tests use fixed seeds, so a failure comes back on the next run. The tests share no state
 * and need no order.
 */
#include <gtest/gtest.h>

#include <bit>
#include <charconv>
#include <cmath>
#include <random>
#include <string>
#include <limits>

#include "stowpad/platform/json_reader.hpp"
#include "stowpad/platform/json_writer.hpp"
#include "stowpad/platform/error.hpp"
#include "stowpad/platform/json.hpp"

namespace stowpad {
namespace {

TEST(JsonReaderTest, RejectsMalformedTexts) {
  // Besides broken grammar, the list has texts that look right but hold something refused: 1e400
  // overflows a double, a raw line break stands inside a string, surrogates appear without a
  // partner, C0 AF is an overlong '/', and a byte order mark precedes an array.
  const char* cases[] = {
      "",          " ",          "[",           "]",          "{",          "[1,]",       "[,1]",
      "{\"a\":1,}", "{\"a\" 1}",  "{a:1}",       "[01]",       "[1.]",       "[.5]",       "[1e]",
      "[-]",       "[+1]",       "[tru]",       "[nul]",      "[True]",     "[1] x",      "[\"\\x\"]",
      "[\"\\u12\"]", "[\"a\nb\"]", "[\"\\ud800\"]", "[\"\\udc00x\"]", "\"abc",      "[1e400]",    "{\"a\":1 \"b\":2}",
      "[\"\xff\"]", "[\"\xc0\xaf\"]", "[\"\xed\xa0\x80\"]", "\xef\xbb\xbf[]", "[NaN]",      "[Infinity]", "{\"a\":}",
  };
  for (const char* text : cases) {
    EXPECT_THROW(parseJson(text), Error) << "input: " << text;
  }
}

TEST(JsonReaderTest, ReadsValuesExactly) {
  const Json value = parseJson(R"( {"a":[1,-2,9223372036854775807,-9223372036854775808,18446744073709551615,
      0.1,1e2,-0.0,2.5E-3],"s":"\u00e9\ud83d\ude00\/\"\\\b\f\n\r\t","t":true,"f":false,"n":null} )");
  // Refers into value, which must outlive it.
  const auto& numbers = *value.find("a")->arrayValue();
  EXPECT_EQ(*numbers[0].int64Value(), 1);
  EXPECT_EQ(*numbers[1].int64Value(), -2);
  EXPECT_EQ(*numbers[2].int64Value(), std::numeric_limits<std::int64_t>::max());
  EXPECT_EQ(*numbers[3].int64Value(), std::numeric_limits<std::int64_t>::min());
  // One past the signed range and beyond needs the unsigned accessor; this is the largest such
  // number.
  EXPECT_EQ(*numbers[4].uint64Value(), std::numeric_limits<std::uint64_t>::max());
  EXPECT_EQ(*numbers[5].rawDouble(), 0.1);
  EXPECT_EQ(numbers[6].integerValue(), 100);  // a whole floating value counts as an integer
  // -0.0 compares equal to 0.0, so only the sign bit shows that the minus was kept.
  EXPECT_TRUE(std::signbit(*numbers[7].rawDouble()));
  EXPECT_EQ(*numbers[8].rawDouble(), 2.5e-3);
  EXPECT_EQ(*value.find("s")->stringValue(), "\u00e9\U0001F600/\"\\\b\f\n\r\t");
  EXPECT_EQ(value.find("t")->boolValue(), true);
  EXPECT_TRUE(value.find("n")->isNull());
  EXPECT_FALSE(parseJson("1.5").integerValue().has_value());
}

TEST(JsonReaderTest, NumbersReadExactlyAsTheStandardLibraryReadsThem) {
  // Random doubles in every written form, and random decimal texts, against from_chars.
  std::mt19937_64 random(7);
  auto check = [](const std::string& text) {
    double expected = 0;
    std::from_chars(text.data(), text.data() + text.size(), expected);
    const Json value = parseJson(text);
    // The assertion leaves only this lambda, and does so before the empty value would be
    // dereferenced.
    ASSERT_TRUE(value.doubleValue()) << text;
    // Comparing bits catches a lost sign on zero and an error in the last digit, with no
    // tolerance.
    EXPECT_EQ(std::bit_cast<std::uint64_t>(*value.doubleValue()), std::bit_cast<std::uint64_t>(expected)) << text;
  };
  char buffer[400];
  for (int i = 0; i < 20000; ++i) {
    // Random bits reach the whole range of exponents, very small and very large. Patterns that are
    // infinite or not a number are skipped, as JSON has no form for them.
    const double value = std::bit_cast<double>(random());
    if (!std::isfinite(value)) continue;
    for (const auto format : {std::chars_format::general, std::chars_format::scientific}) {
      const auto end = std::to_chars(buffer, buffer + sizeof buffer, value, format).ptr;
      check(std::string(buffer, end));
    }
    // Adding 1 to the divisor keeps it from being zero.
    const double ordinary = static_cast<double>(random() % 2000000000) / static_cast<double>(1 + random() % 1000000);
    check(std::string(buffer, std::to_chars(buffer, buffer + sizeof buffer, ordinary, std::chars_format::fixed).ptr));
    const std::string digits = std::to_string(random() % 100000000000000000ULL);
    // Builds a decimal with more digits than a double can hold: digits "12345" with a prefix of
    // three gives "123.12345e-7", for example. The prefix has no leading zero unless the number is
    // 0 itself, so the text stays valid JSON. The exponent runs from -30 to 29.
    check(digits.substr(0, 1 + random() % digits.size()) + "." + digits + "e" + std::to_string(static_cast<int>(random() % 60) - 30));
  }
  // Hard cases for rounding and range: 9007199254740993 is 2^53 + 1, halfway between two doubles;
  // 4.9e-324 reads as the smallest positive double, and 1.7976931348623157e308 is the largest
  // finite one.
  for (const char* text : {"0.1", "-0.0", "726000000.123456", "9007199254740993", "9007199254740993.0", "1e22", "1e23",
                           "123456789012345678901234567890", "0.000000000000000000000000000001", "4.9e-324", "2.2250738585072014e-308",
                           "1.7976931348623157e308", "0.30000000000000004"}) {
    check(text);
  }
}

TEST(JsonReaderTest, LimitsNestingInsteadOfOverflowingTheStack) {
  // The brackets balance, so depth is the only reason to refuse this text. The limit may lie
  // anywhere from 100 levels up to this depth.
  EXPECT_THROW(parseJson(std::string(100000, '[') + std::string(100000, ']')), Error);
  EXPECT_NO_THROW(parseJson(std::string(100, '[') + std::string(100, ']')));
}

TEST(JsonReaderTest, LaterDuplicateKeyWins) {
  const Json value = parseJson(R"({"a":1,"a":2})");
  EXPECT_EQ(value.find("a")->integerValue(), 2);
}

TEST(JsonWriterTest, EscapesLikeTheStoreExpects) {
  // The slash is escaped although JSON doesn't require it, while 0x7F and é go out as raw bytes.
  EXPECT_EQ(writeJson(Json("a/b\"c\\d\n\x01\x7f\u00e9"), JsonKeyOrder::asGiven), "\"a\\/b\\\"c\\\\d\\n\\u0001\x7f\u00e9\"");
  // Sorting reaches into nested objects too: y comes before z inside a.
  EXPECT_EQ(writeJson(Json(Json::Object{{"b", 1}, {"a", Json(Json::Object{{"z", 1}, {"y", 2}})}}), JsonKeyOrder::sorted),
            R"({"a":{"y":2,"z":1},"b":1})");
  EXPECT_EQ(writeJson(Json(Json::Object{{"b", 1}, {"a", 2}}), JsonKeyOrder::asGiven), R"({"b":1,"a":2})");
}

// The escaping, one byte at a time: the reference for the writer's wider scans.
std::string referenceQuoted(const std::string& value) {
  std::string out = "\"";
  for (const char c : value) {
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '/': out += "\\/"; break;
      case '\n': out += "\\n"; break;
      case '\x01': out += "\\u0001"; break;
      default: out += c;
    }
  }
  return out + "\"";
}

TEST(JsonWriterTest, EscapesEveryPositionOfShortAndLongStrings) {
  // Texts are scanned sixteen bytes at a time, then as the sixteen that end them:
  // a byte to escape (or one that is not UTF-8) is found wherever it lies.
  for (std::size_t length = 1; length <= 40; ++length) {
    for (std::size_t at = 0; at < length; ++at) {
      for (const char special : {'"', '\\', '/', '\n', '\x01'}) {
        std::string value(length, 'x');
        value[at] = special;
        const std::string written = writeJson(Json(value), JsonKeyOrder::asGiven);
        ASSERT_EQ(written, referenceQuoted(value)) << length << " " << at;
        EXPECT_EQ(*parseJson(written).stringValue(), value);
      }
      std::string invalid(length, 'x');
      // The byte 0xFF occurs in no UTF-8 text, so writer and reader must both refuse it wherever
      // it stands.
      invalid[at] = '\xff';
      EXPECT_THROW(writeJson(Json(invalid), JsonKeyOrder::asGiven), Error) << length << " " << at;
      EXPECT_THROW(parseJson("\"" + invalid + "\""), Error) << length << " " << at;
    }
  }
}

TEST(JsonWriterTest, WritesShortestRoundTripNumbers) {
  const double values[] = {0.1, 1.0 / 3.0, 726000000.123456, -0.0, 1e300, 5e-324, 123456789012345678.0};
  for (const double value : values) {
    const std::string text = writeJson(Json(value), JsonKeyOrder::asGiven);
    EXPECT_EQ(*parseJson(text).doubleValue(), value) << text;
  }
  // A whole double is written without a fraction, just like an integer.
  EXPECT_EQ(writeJson(Json(726000000.0), JsonKeyOrder::asGiven), "726000000");
  EXPECT_EQ(writeJson(Json(726000000.25), JsonKeyOrder::asGiven), "726000000.25");
  EXPECT_EQ(writeJson(Json(1e21), JsonKeyOrder::asGiven), "1e+21");
  EXPECT_EQ(writeJson(Json(0.00001), JsonKeyOrder::asGiven), "1e-05");
  // The smallest 64-bit integer is built by subtraction because 9223372036854775808 alone doesn't
  // fit a long long, and the minus sign is applied only afterwards.
  EXPECT_EQ(writeJson(Json(-9223372036854775807LL - 1), JsonKeyOrder::asGiven), "-9223372036854775808");
}

TEST(JsonWriterTest, RefusesWhatJsonCannotHold) {
  EXPECT_THROW(writeJson(Json(std::nan("")), JsonKeyOrder::asGiven), Error);
  // One bad number deep in a container makes the whole write fail.
  EXPECT_THROW(writeJson(Json(Json::Array{1, std::numeric_limits<double>::infinity()}), JsonKeyOrder::asGiven), Error);
  EXPECT_THROW(writeJson(Json(std::string("\xff")), JsonKeyOrder::asGiven), Error);
}

// A plain decoder as the reference: well-formed means every sequence decodes to a
// scalar value in its shortest form.
bool referenceUtf8(const std::string& text) {
  // The index moves by whole sequences at the end of the body, so each pass starts at a lead byte.
  for (std::size_t i = 0; i < text.size();) {
    const auto c = static_cast<unsigned char>(text[i]);
    // The top bits give the length: 110 means two bytes, 1110 three, 11110 four. A stray
    // continuation byte or anything from 0xF8 up gives 0 and is refused.
    std::size_t length = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
    if (length == 0 || i + length > text.size()) return false;
    // The mask keeps the lead byte's payload: 0x1F for two bytes, 0x0F for three, 0x07 for four.
    std::uint32_t cp = length == 1 ? c : c & (0x7F >> length);
    for (std::size_t k = 1; k < length; ++k) {
      const auto d = static_cast<unsigned char>(text[i + k]);
      if ((d & 0xC0) != 0x80) return false;
      cp = cp << 6 | (d & 0x3F);
    }
    // Indexed by length: the smallest code point that needs that many bytes. C0 AF decodes to
    // 0x2F, below 0x80, so it is overlong and refused.
    const std::uint32_t minimum[] = {0, 0, 0x80, 0x800, 0x10000};
    if (cp < minimum[length] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
    i += length;
  }
  return true;
}

TEST(Utf8Test, AgreesWithAPlainDecoderOnRandomBytes) {
  std::mt19937 random(99);
  // Bytes at the edges of the UTF-8 rules, where a validator's range checks are most likely to be
  // off by one.
  const unsigned char interesting[] = {0x00, 0x41, 0x7F, 0x80, 0xBF, 0xC0, 0xC1, 0xC2, 0xDF, 0xE0, 0xED,
                                       0xEF, 0xF0, 0xF4, 0xF5, 0xFF, 0x9F, 0xA0, 0x8F, 0x90};
  for (int round = 0; round < 200000; ++round) {
    // Short texts of odd bytes, and longer ones of mostly ASCII with odd bytes at
    // any position of the blocks the validator passes at once.
    const bool longer = round % 2 == 1;
    std::string text(random() % (longer ? 48 : 12), '\0');
    for (auto& c : text) {
      c = static_cast<char>(longer && random() % 4 != 0 ? 'a' : interesting[random() % sizeof interesting]);
    }
    ASSERT_EQ(isValidUtf8(text), referenceUtf8(text)) << ::testing::PrintToString(text);
  }
}

TEST(Utf8Test, AgreesWithAPlainDecoderAtEveryPlaceOfABlock) {
  // Every pair of bytes, then two continuations (or only ASCII), at places around the
  // edges of the sixteen-byte blocks a validator may take at once.
  for (int first = 0; first < 256; ++first) {
    for (int second = 0; second < 256; ++second) {
      // A four-byte sequence ends exactly at the block edge from 12, straddles it from 13, 14 or
      // 15, and starts a new block from 16; 31 does the same at the next edge.
      for (const std::size_t at : {0, 12, 13, 14, 15, 16, 31}) {
        std::string text(at, 'a');
        text += static_cast<char>(first);
        text += static_cast<char>(second);
        text += "\x80\x80";
        // The tail varies from none to four bytes, so some texts end right on the continuation
        // bytes.
        text.append(at % 5, 'b');
        ASSERT_EQ(isValidUtf8(text), referenceUtf8(text)) << ::testing::PrintToString(text);
        // The same two bytes, then ASCII to the end of their block and a whole block more.
        std::string cut(at, 'a');
        cut += static_cast<char>(first);
        cut += static_cast<char>(second);
        // Fills up to a multiple of sixteen with at least 17 bytes: at 12 the text has 14 bytes,
        // gets 18 and ends at 32. An unfinished sequence is thus followed by a block of pure
        // ASCII, which must not hide it.
        cut.append(32 - cut.size() % 16, 'b');
        ASSERT_EQ(isValidUtf8(cut), referenceUtf8(cut)) << ::testing::PrintToString(cut);
      }
    }
  }
  // Well-formed texts of every length up to 80 bytes, then each with one byte changed.
  std::mt19937 random(7);
  // Encodes one code point without checking it, so callers must pass no surrogates and nothing
  // above 0x10FFFF. U+00E9 becomes 0xC0 | 3 and 0x80 | 0x29, that is C3 A9.
  const auto appendCodePoint = [](std::string& out, std::uint32_t cp) {
    if (cp < 0x80) {
      out += static_cast<char>(cp);
    } else if (cp < 0x800) {
      out += static_cast<char>(0xC0 | cp >> 6);
      out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
      out += static_cast<char>(0xE0 | cp >> 12);
      out += static_cast<char>(0x80 | (cp >> 6 & 0x3F));
      out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
      out += static_cast<char>(0xF0 | cp >> 18);
      out += static_cast<char>(0x80 | (cp >> 12 & 0x3F));
      out += static_cast<char>(0x80 | (cp >> 6 & 0x3F));
      out += static_cast<char>(0x80 | (cp & 0x3F));
    }
  };
  // One range for each encoded length, with the three-byte one split to leave out the surrogates.
  // Both ends are included.
  const std::uint32_t ranges[][2] = {{0x20, 0x7F}, {0x80, 0x7FF}, {0x800, 0xD7FF}, {0xE000, 0xFFFF}, {0x10000, 0x10FFFF}};
  for (int round = 0; round < 20000; ++round) {
    std::string text;
    const std::size_t length = random() % 80;
    // The last character may carry the text up to three bytes past the chosen length.
    while (text.size() < length) {
      const auto& range = ranges[random() % 5];
      appendCodePoint(text, range[0] + random() % (range[1] - range[0] + 1));
    }
    ASSERT_TRUE(isValidUtf8(text)) << ::testing::PrintToString(text);
    // An empty text has no byte to change, and the remainder below would divide by zero.
    if (text.empty()) continue;
    text[random() % text.size()] = static_cast<char>(random());
    // The new byte may leave the text well-formed or even unchanged, so the reference decides the
    // expected answer.
    ASSERT_EQ(isValidUtf8(text), referenceUtf8(text)) << ::testing::PrintToString(text);
  }
}

TEST(Utf8Test, ValidatesSequences) {
  EXPECT_TRUE(isValidUtf8("plain ascii text of some length"));
  EXPECT_TRUE(isValidUtf8("\u00e9\u4e2d\U0001F600"));
  EXPECT_FALSE(isValidUtf8("\xf4\x90\x80\x80"));  // past U+10FFFF
  EXPECT_FALSE(isValidUtf8("abc\xe4\xb8"));       // cut short
}

}  // namespace
}  // namespace stowpad
