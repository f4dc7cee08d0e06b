// Calendar: calendar days (Gregorian) in one time zone, on the system's time-zone
// database. Start of day, same-day tests and the "yyyy-MM-dd" form of a day.
// Plain value (it refers to a zone of the process-wide database); thread-safe.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "stowpad/platform/timestamp.hpp"

namespace date {
class time_zone;
}

namespace stowpad {

class Calendar {
 public:
  // The calendar of the current zone: $TZ when set (a zone name, optionally after ":"
  // or as a path under the zoneinfo folder), else the system's zone; UTC when neither
  // names a known zone. Never fails.
  static Calendar current();
  // The calendar of the named zone ("Europe/Berlin", "UTC"). Throws Error (application
  // domain, code 0) for an unknown name.
  static Calendar zone(std::string_view name);
  static Calendar utc();

  // The zone's name in the database.
  std::string zoneName() const;

  // The first moment of the calendar day that holds `time`. On a day whose midnight
  // is skipped by a clock change, the moment the day begins.
  Timestamp startOfDay(Timestamp time) const;
  // The day that holds `time`, counted in days since 1970-01-01 of this zone's calendar.
  std::int64_t dayNumber(Timestamp time) const;
  bool isSameDay(Timestamp a, Timestamp b) const { return dayNumber(a) == dayNumber(b); }
  // "yyyy-MM-dd" of the day that holds `time`.
  std::string dayText(Timestamp time) const;

  friend bool operator==(const Calendar& a, const Calendar& b) noexcept { return a.zone_ == b.zone_; }

 private:
  explicit Calendar(const date::time_zone* zone) noexcept : zone_(zone) {}
  const date::time_zone* zone_;
};

}  // namespace stowpad
