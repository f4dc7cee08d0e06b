/*
 * Converts seconds since 1970-01-01 UTC to ISO 8601 text and back with integer calendar
 * arithmetic, so no locale or time zone setting takes part. Writing splits the seconds into a day
 * count and a time of day, then turns the days into a date. Reading checks layout and ranges
 * first, and only then does the reverse and takes off the zone offset. Fractions of a second are
 * dropped on writing and refused on reading.
 */
#include "stowpad/platform/timestamp.hpp"

#include <chrono>
#include <algorithm>
#include <cmath>
#include <cstdint>

#include <fmt/format.h>

namespace stowpad {

namespace {

// Days since 1970-01-01 of a proleptic Gregorian date (H. Hinnant's algorithm).
std::int64_t daysFromCivil(std::int64_t y, unsigned m, unsigned d) noexcept {
  // The year is counted from March, so that a leap day falls at its very end and one formula gives
  // the days before each month. 1970-01-01 becomes day 306 of year 1969; its total is 719468, and
  // subtracting that gives 0.
  y -= m <= 2;
  // Division truncates towards zero, so a negative year is shifted first to round down to its
  // 400-year era.
  const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
  const auto yoe = static_cast<unsigned>(y - era * 400);
  const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

void civilFromDays(std::int64_t z, std::int64_t& y, unsigned& m, unsigned& d) noexcept {
  z += 719468;
  const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const auto doe = static_cast<unsigned>(z - era * 146097);
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  y = static_cast<std::int64_t>(yoe) + era * 400;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  d = doy - (153 * mp + 2) / 5 + 1;
  m = mp < 10 ? mp + 3 : mp - 9;
  y += m <= 2;
}

bool isLeap(std::int64_t y) noexcept { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

unsigned daysInMonth(std::int64_t y, unsigned m) noexcept {
  static constexpr unsigned kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return m == 2 && isLeap(y) ? 29 : kDays[m - 1];
}

// Takes plain digits only, no sign or space; after a false return, out may hold a partial value.
bool digits(std::string_view text, std::size_t at, std::size_t count, int& out) noexcept {
  if (at + count > text.size()) return false;
  out = 0;
  for (std::size_t i = at; i < at + count; ++i) {
    if (text[i] < '0' || text[i] > '9') return false;
    out = out * 10 + (text[i] - '0');
  }
  return true;
}

}  // namespace

Timestamp Timestamp::now() noexcept {
  const auto since = std::chrono::system_clock::now().time_since_epoch();
  return fromUnix(std::chrono::duration<double>(since).count());
}

std::string Timestamp::iso8601() const {
  // Beyond about ±2.9e14 years of seconds the day count would overflow; such
  // values cannot come from a real clock, so they are pinned to the limit.
  const double unix = std::clamp(std::floor(unixSeconds()), -9.0e15, 9.0e15);
  const auto total = static_cast<std::int64_t>(unix);
  std::int64_t days = total / 86400;
  std::int64_t rest = total % 86400;
  // Before 1970 the remainder can be negative, so a day is borrowed: -1 second becomes day -1 and
  // 86399, or 1969-12-31T23:59:59Z.
  if (rest < 0) {
    rest += 86400;
    --days;
  }
  std::int64_t year;
  unsigned month;
  unsigned day;
  civilFromDays(days, year, month, day);
  return fmt::format("{:04}-{:02}-{:02}T{:02}:{:02}:{:02}Z", year, month, day, rest / 3600, rest / 60 % 60, rest % 60);
}

std::optional<Timestamp> Timestamp::parseIso8601(std::string_view text) noexcept {
  int year, month, day, hour, minute, second;
  if (text.size() < 20) return std::nullopt;
  if (!digits(text, 0, 4, year) || text[4] != '-' || !digits(text, 5, 2, month) || text[7] != '-' ||
      !digits(text, 8, 2, day) || text[10] != 'T' || !digits(text, 11, 2, hour) || text[13] != ':' ||
      !digits(text, 14, 2, minute) || text[16] != ':' || !digits(text, 17, 2, second)) {
    return std::nullopt;
  }
  // The month is checked before daysInMonth uses it as an array index. Second 60 is refused, so a
  // leap second does not parse.
  if (month < 1 || month > 12 || day < 1 || static_cast<unsigned>(day) > daysInMonth(year, static_cast<unsigned>(month)) ||
      hour > 23 || minute > 59 || second > 59) {
    return std::nullopt;
  }
  int offsetSeconds = 0;
  const std::string_view zone = text.substr(19);
  if (zone == "Z") {
    offsetSeconds = 0;
  } else if (zone.size() == 6 && (zone[0] == '+' || zone[0] == '-') && zone[3] == ':') {
    int offsetHours, offsetMinutes;
    if (!digits(zone, 1, 2, offsetHours) || !digits(zone, 4, 2, offsetMinutes) || offsetHours > 23 || offsetMinutes > 59) {
      return std::nullopt;
    }
    offsetSeconds = (offsetHours * 3600 + offsetMinutes * 60) * (zone[0] == '-' ? -1 : 1);
  } else {
    return std::nullopt;
  }
  const std::int64_t days = daysFromCivil(year, static_cast<unsigned>(month), static_cast<unsigned>(day));
  // The text gives local time, so the offset is subtracted: 12:00:00+02:00 is 10:00:00Z.
  const std::int64_t unix = days * 86400 + hour * 3600 + minute * 60 + second - offsetSeconds;
  return fromUnix(static_cast<double>(unix));
}

}  // namespace stowpad
