// BoxMotion: what moving the box window does to its pile. Window positions and
// times go through PileMotion; each sample's velocity change is applied to the
// loose cards, and its shake and pack decisions drive PilePacking: a crowded
// pile shrinks while it is shaken and after it comes to rest, and grows back
// (step by step towards natural size) once it has room again.
// Not synchronised; used by one thread with its PileWorld.
#pragma once

#include <optional>

#include "pile_world.hpp"
#include "stowpad/motion/pile_motion.hpp"
#include "stowpad/motion/pile_packing.hpp"

namespace stowpad::box {

class BoxMotion {
 public:
  // `sensitivity` is the user's setting (bounded by PileMotion itself).
  explicit BoxMotion(double sensitivity) : sensitivity_(sensitivity) {}

  void setSensitivity(double sensitivity) noexcept { sensitivity_ = sensitivity; }
  // With reduced motion the box's movement no longer throws the cards about.
  void setReducedMotion(bool reduced) noexcept { reducedMotion_ = reduced; }

  // The window is at `origin` (points, y upward) at `time` (seconds, monotonic).
  PileMotion::Sample windowMoved(Point origin, double time, PileWorld& world);

  // Once per frame, after the world stepped `duration` seconds: the card scale
  // during and after a shake, and growing back. True when it changed the scale.
  bool frame(double time, double duration, PileWorld& world);

  bool isShaking() const noexcept { return shaking_; }
  const PilePacking& packing() const noexcept { return packing_; }

 private:
  bool afterRest(PileWorld& world);

  PileMotion motion_;
  PilePacking packing_;
  double sensitivity_;
  bool reducedMotion_ = false;
  bool shaking_ = false;
  double lastShake_ = 0;
  // A shake ended and the pile has not been measured at rest since.
  bool awaitingRest_ = false;
  // The fullness at the last rest, and the scale then.
  std::optional<double> restingHeight_;
  double restingScale_ = 1;
};

}  // namespace stowpad::box
