/*
 * Picks the entry due at a given time and the next moment to look again, and turns that moment
 * into a timer delay.
 */
#include "show_schedule.hpp"

#include <cmath>

namespace stowpad::host {

ShowSchedule::Step ShowSchedule::at(double now) const noexcept {
  Step step;
  for (std::size_t i = 0; i < entryDates.size(); ++i) {
    const double date = entryDates[i];
    if (!std::isfinite(date)) continue;
    // Later entries overwrite earlier ones: with dates 0, 10, 20 and now 12, entry is 1 and
    // nextChange 20.
    if (date <= now) {
      step.entry = i;
    } else if (!step.nextChange || date < *step.nextChange) {
      step.nextChange = date;
    }
  }
  if (std::isfinite(reloadDate)) {
    if (reloadDate <= now) {
      step.reloadDue = true;
    } else if (!step.nextChange || reloadDate < *step.nextChange) {
      step.nextChange = reloadDate;
    }
  }
  return step;
}

unsigned millisecondsUntil(double date, double now, unsigned cap) noexcept {
  const double milliseconds = std::ceil((date - now) * 1000);
  // The negated test also catches NaN, and the cap is applied before the cast, so a huge value
  // cannot overflow unsigned.
  if (!(milliseconds > 0)) return 0;
  if (milliseconds >= cap) return cap;
  return static_cast<unsigned>(milliseconds);
}

}  // namespace stowpad::host
