#include "stowpad/time/calendar.hpp"

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <mutex>
#include <string>

#include <date/tz.h>
#include <fmt/format.h>

#include "stowpad/platform/error.hpp"

namespace stowpad {

namespace {

using Seconds = std::chrono::duration<std::int64_t>;

// Times far outside any calendar's use are held to this range, so that the
// conversion to whole seconds cannot overflow (and NaN counts as the epoch).
constexpr double kLimit = 1e13;

date::sys_seconds sysSeconds(Timestamp time) {
  double unix = time.unixSeconds();
  if (!std::isfinite(unix)) unix = 0;
  unix = std::floor(std::fmax(-kLimit, std::fmin(kLimit, unix)));
  return date::sys_seconds(Seconds(static_cast<std::int64_t>(unix)));
}

const date::time_zone* lookUp(std::string_view name) noexcept {
  try {
    return date::locate_zone(name);
  } catch (...) {
    return nullptr;
  }
}

// The zone $TZ names, or null when it names none we know.
const date::time_zone* zoneFromEnvironment(std::string_view value) noexcept {
  if (value.starts_with(':')) value.remove_prefix(1);
  if (value.empty()) return lookUp("UTC");  // an empty TZ means UTC to the C library too
  for (const std::string_view prefix : {"/usr/share/zoneinfo/", "/usr/lib/zoneinfo/", "/usr/share/lib/zoneinfo/"}) {
    if (value.starts_with(prefix)) {
      value.remove_prefix(prefix.size());
      break;
    }
  }
  return lookUp(value);
}

const date::time_zone* systemZone() noexcept {
  try {
    return date::current_zone();
  } catch (...) {
    return nullptr;
  }
}

}  // namespace

Calendar Calendar::current() {
  // The zone is looked up again whenever $TZ changes; the last answer is kept.
  static std::mutex mutex;
  static std::string lastValue;
  static bool lastSet = false;
  static const date::time_zone* lastZone = nullptr;

  const char* value = std::getenv("TZ");
  const std::lock_guard lock(mutex);
  if (lastZone != nullptr && lastSet == (value != nullptr) && (value == nullptr || lastValue == value)) {
    return Calendar(lastZone);
  }
  const date::time_zone* zone = value != nullptr ? zoneFromEnvironment(value) : systemZone();
  if (zone == nullptr) zone = lookUp("UTC");
  lastSet = value != nullptr;
  lastValue = value != nullptr ? value : "";
  lastZone = zone;
  return Calendar(zone);
}

Calendar Calendar::zone(std::string_view name) {
  const date::time_zone* zone = lookUp(name);
  if (zone == nullptr) throw Error::application(ApplicationErrorCode::unknownTimeZone, fmt::format("Unknown time zone \"{}\".", std::string(name)));
  return Calendar(zone);
}

Calendar Calendar::utc() { return zone("UTC"); }

std::string Calendar::zoneName() const { return std::string(zone_->name()); }

std::int64_t Calendar::dayNumber(Timestamp time) const {
  const auto local = zone_->to_local(sysSeconds(time));
  return date::floor<date::days>(local).time_since_epoch().count();
}

Timestamp Calendar::startOfDay(Timestamp time) const {
  const auto local = zone_->to_local(sysSeconds(time));
  const date::local_seconds midnight = date::floor<date::days>(local);
  // A skipped midnight resolves to the moment the clocks jump, which begins the day.
  const date::sys_seconds start = zone_->to_sys(midnight, date::choose::earliest);
  return Timestamp::fromUnix(static_cast<double>(start.time_since_epoch().count()));
}

std::string Calendar::dayText(Timestamp time) const {
  const auto local = zone_->to_local(sysSeconds(time));
  const date::year_month_day day{date::floor<date::days>(local)};
  return fmt::format("{:04}-{:02}-{:02}", static_cast<int>(day.year()), static_cast<unsigned>(day.month()),
                     static_cast<unsigned>(day.day()));
}

}  // namespace stowpad
