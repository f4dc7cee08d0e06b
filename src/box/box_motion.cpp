#include "box_motion.hpp"

#include "stowpad/motion/shake_detector.hpp"

namespace stowpad::box {
namespace {

// Growth back towards natural size, one step per rest while there is room.
constexpr double kGrowthStep = 1 / 0.95;

}  // namespace

PileMotion::Sample BoxMotion::windowMoved(Point origin, double time, PileWorld& world) {
  const PileMotion::Sample sample = motion_.update(origin, time, sensitivity_);
  if (!reducedMotion_) world.applyVelocityChange(sample.deltaVelocity);
  if (sample.isShaking || sample.shouldPack) {
    shaking_ = true;
    lastShake_ = time;
  }
  return sample;
}

bool BoxMotion::frame(double time, double duration, PileWorld& world) {
  const double before = world.scale();
  if (shaking_ && time - lastShake_ <= ShakeDetector::shakingHold) {
    const std::optional<double> live = PilePacking::fullness(world.cardFrames(), world.content());
    const double scale = packing_.scaleDuringShake(before, restingHeight_.value_or(live.value_or(0)), restingScale_,
                                                   live, duration);
    world.setScale(scale);
  } else if (shaking_) {
    shaking_ = false;
    awaitingRest_ = true;
  }
  if (!shaking_ && world.isAtRest()) afterRest(world);
  return world.scale() != before;
}

bool BoxMotion::afterRest(PileWorld& world) {
  const std::optional<double> fullness = PilePacking::fullness(world.settledFrames(), world.content());
  if (!fullness) return false;
  const double scale = world.scale();
  if (awaitingRest_ || packing_.isReducing()) {
    const double after = packing_.scaleAfterShake(scale, fullness);
    awaitingRest_ = packing_.isReducing();
    if (after != scale) {
      world.setScale(after);
      return true;
    }
  }
  restingHeight_ = fullness;
  restingScale_ = scale;
  if (scale >= 1 || packing_.isReducing()) return false;
  // Grow back only while the pile would still be comfortable at the larger
  // scale (heights grow with the square of the scale, as the packing assumes).
  const double larger = PilePacking::boundedScale(scale * kGrowthStep);
  const double ratio = larger / scale;
  if (*fullness * ratio * ratio < PilePacking::comfortable) {
    world.setScale(larger);
    return true;
  }
  return false;
}

}  // namespace stowpad::box
