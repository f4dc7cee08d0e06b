// PileMotion: turns the stream of a box's positions into what its pile reacts
// to: a smoothed box velocity and the velocity change for the cards, an
// agitation level, the dominant axis, and the decisions "pack now" and
// "being shaken".
//
// A plain value mutated by update(); the caller passes times (seconds, one
// monotonic base). update() is constant time and never allocates. No state
// ever holds a NaN: an update with a non-finite time or position ends the
// gesture like a jump. Not synchronised: one value, one thread at a time.
#pragma once

#include <optional>

#include "stowpad/geometry/values.hpp"
#include "stowpad/motion/shake_detector.hpp"

namespace stowpad {

class PileMotion {
 public:
  enum class Axis { none, horizontal, vertical };

  // The result of one update; all zero, false or none by default.
  struct Sample {
    // The change of the smoothed box velocity in this update, negated and
    // multiplied by the bounded sensitivity.
    Vector deltaVelocity;
    // 1 right after the box moved, falling to 0 over activeDuration.
    double agitation = 0;
    // This step moved the box by more than moveThreshold.
    bool moved = false;
    Axis axis = Axis::none;
    bool shouldPack = false;
    bool isShaking = false;

    friend bool operator==(const Sample&, const Sample&) = default;
  };

  // Longest gap between updates of one gesture.
  static constexpr double maximumStep = 0.5;
  // Fastest believable box speed; raw velocities are clamped to ±this.
  static constexpr double maximumSpeed = 6000;
  // Least distance that counts as a jump whatever the time step.
  static constexpr double minimumJump = 240;
  static constexpr double moveThreshold = 0.3;
  // How long the box counts as active after a move.
  static constexpr double activeDuration = 0.65;
  static constexpr double packInterval = 1.5;

  PileMotion() = default;

  // Feeds the box position `origin` at `time`. `sensitivity` is the user's
  // setting; it is bounded with MotionSensitivity::bounded.
  //
  // The first update only records the position. An update that goes back in
  // time, comes more than maximumStep after the previous one, jumps too far,
  // or carries a non-finite time or coordinate discards all motion state and
  // returns the default sample; after a non-finite one, the next update
  // starts afresh like the first.
  Sample update(Point origin, double time, double sensitivity) noexcept;

  std::optional<Point> position() const noexcept { return position_; }
  std::optional<double> timestamp() const noexcept { return timestamp_; }
  Vector velocity() const noexcept { return velocity_; }
  Vector previousRaw() const noexcept { return previousRaw_; }
  double activeUntil() const noexcept { return activeUntil_; }
  Vector energy() const noexcept { return energy_; }
  Axis axis() const noexcept { return axis_; }
  const ShakeDetector& horizontalShake() const noexcept { return horizontalShake_; }
  const ShakeDetector& verticalShake() const noexcept { return verticalShake_; }
  double nextPack() const noexcept { return nextPack_; }

 private:
  void discard(double time) noexcept;

  std::optional<Point> position_;
  std::optional<double> timestamp_;
  Vector velocity_;
  Vector previousRaw_;
  double activeUntil_ = 0;
  Vector energy_;
  Axis axis_ = Axis::none;
  ShakeDetector horizontalShake_;
  ShakeDetector verticalShake_;
  double nextPack_ = 0;
};

}  // namespace stowpad
