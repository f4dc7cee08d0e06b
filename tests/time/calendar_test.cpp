/*
 * Checks how Calendar maps instants to local days: the day's text, the instant the day starts, and
 * whether two instants share a day. A table runs named zones and UTC through those three calls;
 * further tests cover fractional and non-finite seconds, an unknown zone name and the calendar
 * picked from the TZ variable. The last test changes the process environment and restores it at
 * its end.
 */
#include "stowpad/time/calendar.hpp"

#include <cstdlib>

#include <gtest/gtest.h>

#include "support/timestamp_text.hpp"
#include "stowpad/platform/error.hpp"

namespace stowpad {
namespace {

using testing::at;

struct DayCase {
  const char* zone;
  const char* time;
  const char* day;
  const char* startOfDay;
};

TEST(CalendarTest, DaysFollowTheZoneIncludingASkippedMidnight) {
  const DayCase cases[] = {
      {"UTC", "2024-05-05T23:59:59Z", "2024-05-05", "2024-05-05T00:00:00Z"},
      {"Asia/Tokyo", "2024-05-05T15:00:00Z", "2024-05-06", "2024-05-05T15:00:00Z"},
      {"Asia/Tokyo", "2024-05-05T14:59:59Z", "2024-05-05", "2024-05-04T15:00:00Z"},
      // Clocks in Sao Paulo jumped from 00:00 to 01:00 on 2018-11-04: the day begins at 01:00 (-02).
      {"America/Sao_Paulo", "2018-11-04T14:00:00Z", "2018-11-04", "2018-11-04T03:00:00Z"},
      {"America/Sao_Paulo", "2018-11-04T02:59:59Z", "2018-11-03", "2018-11-03T03:00:00Z"},
      {"America/Sao_Paulo", "2018-11-04T03:00:00Z", "2018-11-04", "2018-11-04T03:00:00Z"},
      // Pre-1970 and far-future days.
      {"UTC", "1969-12-31T12:00:00Z", "1969-12-31", "1969-12-31T00:00:00Z"},
      {"UTC", "2999-01-01T00:00:00Z", "2999-01-01", "2999-01-01T00:00:00Z"},
  };
  for (const DayCase& c : cases) {
    SCOPED_TRACE(std::string(c.zone) + " " + c.time);
    const Calendar calendar = Calendar::zone(c.zone);
    EXPECT_EQ(calendar.dayText(at(c.time)), c.day);
    EXPECT_EQ(calendar.startOfDay(at(c.time)).iso8601(), c.startOfDay);
    EXPECT_TRUE(calendar.isSameDay(at(c.time), calendar.startOfDay(at(c.time))));
  }
}

TEST(CalendarTest, FractionsBeforeMidnightBelongToThePreviousDay) {
  const Calendar calendar = Calendar::utc();
  const Timestamp midnight = at("2024-05-06T00:00:00Z");
  // A quarter second before midnight must stay on 2024-05-05; rounding to the nearest whole second
  // would move it to the next day.
  EXPECT_FALSE(calendar.isSameDay(Timestamp{midnight.seconds - 0.25}, midnight));
  EXPECT_TRUE(calendar.isSameDay(Timestamp{midnight.seconds + 0.25}, midnight));
}

TEST(CalendarTest, NonFiniteTimesDoNotCrash) {
  const Calendar calendar = Calendar::utc();
  // NaN reads as the epoch's day. For infinity only the absence of an exception is checked, not
  // the text.
  EXPECT_EQ(calendar.dayText(Timestamp{std::numeric_limits<double>::quiet_NaN()}), "1970-01-01");
  EXPECT_NO_THROW(calendar.dayText(Timestamp{std::numeric_limits<double>::infinity()}));
}

TEST(CalendarTest, UnknownZoneNameFails) {
  EXPECT_THROW(Calendar::zone("Mars/Olympus_Mons"), Error);
}

TEST(CalendarTest, CurrentFollowsTheTZVariable) {
  const char* old = std::getenv("TZ");
  // Copied because setenv may invalidate the pointer getenv returned; afterwards `old` is only
  // compared with null.
  const std::string saved = old != nullptr ? old : "";
  struct Case {
    const char* value;
    const char* zone;
  };
  const Case cases[] = {{"Asia/Tokyo", "Asia/Tokyo"},
                        {":America/Sao_Paulo", "America/Sao_Paulo"},
                        {"/usr/share/zoneinfo/Europe/Berlin", "Europe/Berlin"},
                        {"No/Such_Zone", "UTC"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    ::setenv("TZ", c.value, 1);
    const std::string name = Calendar::current().zoneName();
    // The fallback's name may merely contain UTC, such as "Etc/UTC"; the other cases must match
    // exactly.
    EXPECT_TRUE(name == c.zone || (std::string(c.zone) == "UTC" && name.find("UTC") != std::string::npos)) << name;
  }
  if (old != nullptr) ::setenv("TZ", saved.c_str(), 1);
  else ::unsetenv("TZ");
}

}  // namespace
}  // namespace stowpad
