// ShowSchedule: what a live widget shows when, from a timeline's dates alone.
// The host shows the last entry whose date has come (the first entry while
// every date still lies ahead), looks again at the next entry's date, and
// builds a new timeline once the reload date has come. Times are seconds since
// 2001-01-01 00:00:00 UTC; a non-finite reload date means "never".
// Plain value; safe to copy across threads.
#pragma once

#include <cstddef>
#include <optional>
#include <vector>

namespace stowpad::host {

struct ShowSchedule {
  std::vector<double> entryDates;  // in timeline order
  double reloadDate = 0;

  struct Step {
    std::size_t entry = 0;            // the entry to show now
    bool reloadDue = false;           // the reload date has come
    std::optional<double> nextChange; // when to look again: the next entry's date or the reload date
  };

  // The step at `now`. With no entries, entry 0 is named and only the reload
  // date is looked at. Entry dates that are not finite never come.
  Step at(double now) const noexcept;
};

// Milliseconds from `now` until `date`, rounded up so that a timer set for them
// fires at or after the date; 0 for a date already passed, capped at `cap`.
unsigned millisecondsUntil(double date, double now, unsigned cap = 24u * 3600u * 1000u) noexcept;

}  // namespace stowpad::host
