// CardThrowMotion: estimates the release velocity of a dragged card for a throw
// from the positions it was dragged through.
//
// A plain value mutated by sample(); times are the caller's (seconds, one
// monotonic base). Constant time, no allocation; no state ever holds a NaN.
// Not synchronised.
#pragma once

#include <optional>

#include "stowpad/geometry/values.hpp"

namespace stowpad {

class CardThrowMotion {
 public:
  static constexpr double maximumSpeed = 1000;

  CardThrowMotion() = default;

  void reset() noexcept { *this = CardThrowMotion(); }

  // The card was at p at time t. A non-finite coordinate or time resets
  // everything. A gap over 0.15 s, or a step back in time, forgets the velocity.
  void sample(Point p, double t) noexcept;

  // The throw velocity if the card were released at t: zero when it has not
  // moved noticeably in the last 0.1 s or would be slower than 18 points per
  // second; at most maximumSpeed long.
  Vector velocity(double t) const noexcept;

  std::optional<Point> position() const noexcept { return position_; }
  std::optional<double> timestamp() const noexcept { return timestamp_; }
  std::optional<double> lastMovement() const noexcept { return lastMovement_; }
  Vector filtered() const noexcept { return filtered_; }

 private:
  std::optional<Point> position_;
  std::optional<double> timestamp_;
  std::optional<double> lastMovement_;  // last time the card moved noticeably
  Vector filtered_;                     // filtered velocity, points per second
};

}  // namespace stowpad
