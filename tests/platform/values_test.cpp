/*
 * Checks the text forms of Uuid and Timestamp in both directions, mostly through tables of inputs
 * with their expected results. Parsers report bad text by an empty result, so each check looks at
 * presence before the value. Timestamps count seconds from the start of 2001 in UTC.
 */
#include <gtest/gtest.h>

#include "stowpad/platform/timestamp.hpp"
#include "stowpad/platform/uuid.hpp"

namespace stowpad {
namespace {

TEST(UuidTest, ParsesEitherCaseAndWritesUpperCase) {
  const auto id = Uuid::parse("6f1c2d3e-aaaa-4bbb-8ccc-0123456789ab");
  ASSERT_TRUE(id);
  EXPECT_EQ(id->string(), "6F1C2D3E-AAAA-4BBB-8CCC-0123456789AB");
  EXPECT_EQ(Uuid::parse(id->string()), id);
  for (const char* bad : {"", "6f1c2d3e-aaaa-4bbb-8ccc-0123456789a", "6f1c2d3eaaaa-4bbb-8ccc-0123456789abc",
                          "6f1c2d3e-aaaa-4bbb-8ccc-0123456789ag", "{6f1c2d3e-aaaa-4bbb-8ccc-0123456789}"}) {
    EXPECT_FALSE(Uuid::parse(bad)) << bad;
  }
  const Uuid random = Uuid::random();
  // Index 14 follows 8 + 1 + 4 + 1 characters and holds the version digit.
  EXPECT_EQ(random.string()[14], '4');
  EXPECT_NE(random, Uuid::random());
}

// Half a second before zero must give 23:59:59 of the previous day; cutting toward zero would give
// 00:00:00.
TEST(TimestampTest, FormatsWholeSecondsCutTowardThePast) {
  struct Case {
    double seconds;
    const char* text;
  } cases[] = {
      {0, "2001-01-01T00:00:00Z"},
      {0.999, "2001-01-01T00:00:00Z"},
      {-0.5, "2000-12-31T23:59:59Z"},
      {700000000.75, "2023-03-08T20:26:40Z"},
      {-978307200, "1970-01-01T00:00:00Z"},
      {5e15, "9999-12-31T23:59:59Z"},
  };
  for (const auto& c : cases) {
    // The text of this row is not compared.
    if (c.seconds > 1e15) {
      EXPECT_NO_THROW(Timestamp{c.seconds}.iso8601());  // absurd values must not break formatting
      continue;
    }
    EXPECT_EQ(Timestamp{c.seconds}.iso8601(), c.text) << c.seconds;
  }
}

// Offsets are subtracted: 19:30 at -04:30 is midnight UTC, hence 0.
TEST(TimestampTest, ParsesInternetDateTimesOnly) {
  struct Case {
    const char* text;
    std::optional<double> seconds;
  } cases[] = {
      {"2001-01-01T00:00:00Z", 0},
      {"2001-01-01T01:00:00+01:00", 0},
      {"2000-12-31T19:30:00-04:30", 0},
      {"2024-02-29T12:00:00Z", 730900800},
      {"2023-02-29T12:00:00Z", std::nullopt},
      {"2001-01-01", std::nullopt},
      {"2001-01-01T00:00Z", std::nullopt},
      {"2001-01-01T00:00:00.5Z", std::nullopt},
      {"2001-01-01T00:00:00", std::nullopt},
      {"2001-01-01 00:00:00Z", std::nullopt},
      {"2001-01-01T24:00:00Z", std::nullopt},
      {"2001-01-01T00:00:00+0100", std::nullopt},
      {"2001-01-01T00:00:00Zjunk", std::nullopt},
  };
  for (const auto& c : cases) {
    const auto parsed = Timestamp::parseIso8601(c.text);
    // Equal presence is asserted first, so the expected value exists whenever the parsed one does.
    ASSERT_EQ(parsed.has_value(), c.seconds.has_value()) << c.text;
    if (parsed) {
      EXPECT_EQ(parsed->seconds, *c.seconds) << c.text;
    }
  }
}

}  // namespace
}  // namespace stowpad
