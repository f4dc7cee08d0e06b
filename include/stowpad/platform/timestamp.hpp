// Timestamp: a point in time as seconds, with fraction, since 2001-01-01 00:00:00 UTC
// (the form the store's JSON files use). Plain value; thread-safe.
#pragma once

#include <compare>
#include <optional>
#include <string>
#include <string_view>

namespace stowpad {

struct Timestamp {
  // Seconds from 1970-01-01 to 2001-01-01 (UTC).
  static constexpr double kUnixOffset = 978307200.0;

  double seconds = 0;  // since 2001-01-01 00:00:00 UTC

  static Timestamp now() noexcept;
  static Timestamp fromUnix(double unixSeconds) noexcept { return {unixSeconds - kUnixOffset}; }
  double unixSeconds() const noexcept { return seconds + kUnixOffset; }

  // "yyyy-MM-ddTHH:mm:ssZ" in UTC; the fraction of a second is cut off toward the past.
  std::string iso8601() const;
  // An internet date-time: date, "T", time with seconds, then "Z" or a signed
  // "+hh:mm" offset; no fraction, no date alone. Nothing for any other text.
  static std::optional<Timestamp> parseIso8601(std::string_view text) noexcept;

  friend auto operator<=>(const Timestamp&, const Timestamp&) = default;
};

}  // namespace stowpad
