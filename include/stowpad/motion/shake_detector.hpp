// ShakeDetector: recognises a shake along one axis from a stream of coordinates:
// repeated reversals of direction with enough travel between them.
//
// A plain value mutated by update(); no clock is read, the caller passes times
// (seconds, one monotonic base). Constant time, no allocation. Not synchronised:
// use one value from one thread at a time.
#pragma once

#include <cstdint>
#include <limits>
#include <optional>

namespace stowpad {

class ShakeDetector {
 public:
  // Steps of at most this length are jitter: they neither move nor turn a stroke.
  static constexpr double minimumStep = 0.5;
  // A gap longer than this between real steps starts a new series.
  static constexpr double pause = 0.7;
  // Travel a stroke needs before its reversal counts.
  static constexpr double minimumTravel = 45;
  // Least time between two counted reversals.
  static constexpr double minimumTurnInterval = 0.08;
  // How long the axis stays "shaking" after a counted reversal.
  static constexpr double shakingHold = 0.42;
  // Counted reversals that make a shake event.
  static constexpr std::int64_t eventTurns = 4;
  // Least time between two shake events.
  static constexpr double eventCooldown = 1.5;

  ShakeDetector() = default;

  // Feeds the coordinate x seen at `time`; true when this step completes a shake
  // (a shake event). A non-finite x or time is ignored: the detector is left
  // as it was and the result is false.
  bool update(double x, double time) noexcept;

  // Whether the axis counts as being shaken at `time`.
  bool isShaking(double time) const noexcept { return time < shakingUntil_; }

  std::optional<double> previous() const noexcept { return previous_; }
  double direction() const noexcept { return direction_; }
  double travel() const noexcept { return travel_; }
  std::int64_t turns() const noexcept { return turns_; }
  double lastMovement() const noexcept { return lastMovement_; }
  double lastTurn() const noexcept { return lastTurn_; }
  double cooldown() const noexcept { return cooldown_; }
  double shakingUntil() const noexcept { return shakingUntil_; }

  friend bool operator==(const ShakeDetector&, const ShakeDetector&) = default;

 private:
  std::optional<double> previous_;
  double direction_ = 0;  // +1 or −1 for the current stroke, 0 before the first
  double travel_ = 0;
  std::int64_t turns_ = 0;
  double lastMovement_ = 0;
  double lastTurn_ = 0;
  double cooldown_ = 0;
  double shakingUntil_ = -std::numeric_limits<double>::infinity();
};

}  // namespace stowpad
