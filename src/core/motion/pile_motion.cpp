#include "stowpad/motion/pile_motion.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "stowpad/motion/motion_sensitivity.hpp"

namespace stowpad {

namespace {

// Speeds (points per second) between which the smoothing and the target
// response move from "gentle" to "brisk", eased by smoothstep.
constexpr double kSlowSpeed = 120;
constexpr double kBriskSpan = 730;  // brisk from 120 + 730 = 850

constexpr double smoothstep(double q) noexcept { return q * q * (3 - 2 * q); }

// 0 at kSlowSpeed and below, 1 at 850 and above. speed is finite here.
double briskness(double speed) noexcept { return smoothstep(std::clamp((speed - kSlowSpeed) / kBriskSpan, 0.0, 1.0)); }

struct AxisResponse {
  double target;  // velocity the smoothed velocity moves towards
  double blend;   // fraction of the way it moves in this step
};

AxisResponse respond(double raw, double previousRaw, double dt, double baseLimit, double limitGain, double baseGain,
                     double gainGain) noexcept {
  const double speed = std::abs(raw);
  // Faster motion (now or in the previous step) is followed more closely.
  const double tau = 0.065 - 0.045 * briskness(std::max(speed, std::abs(previousRaw)));
  const double k = briskness(speed);
  const double limit = baseLimit + limitGain * k;
  const double gain = baseGain + gainGain * k;
  // tanh saturates: a flick cannot fling the pile arbitrarily hard.
  return {gain * limit * std::tanh(raw / limit), 1 - std::exp(-dt / tau)};
}

}  // namespace

void PileMotion::discard(double time) noexcept {
  velocity_ = {};
  previousRaw_ = {};
  energy_ = {};
  axis_ = Axis::none;
  horizontalShake_ = ShakeDetector();
  verticalShake_ = ShakeDetector();
  activeUntil_ = 0;
  nextPack_ = time;
}

PileMotion::Sample PileMotion::update(Point origin, double t, double sensitivity) noexcept {
  if (!std::isfinite(t) || !origin.isFinite()) {
    // Nothing non-finite is kept. The gesture ends as on a jump; with no time
    // to hold the next pack back until, packing is simply allowed again.
    discard(-std::numeric_limits<double>::infinity());
    position_.reset();
    timestamp_.reset();
    return {};
  }
  if (!position_ || !timestamp_) {
    position_ = origin;
    timestamp_ = t;
    return {};
  }

  const Point old = *position_;
  const double dt = t - *timestamp_;
  const double d = distance(origin, old);
  if (dt <= 0 || dt > maximumStep || d >= std::max(dt * maximumSpeed, minimumJump)) {
    discard(t);
    position_ = origin;
    timestamp_ = t;
    return {};
  }

  Sample sample;
  sample.moved = d > moveThreshold;
  if (sample.moved) activeUntil_ = t + activeDuration;

  const Vector raw{std::clamp((origin.x - old.x) / dt, -maximumSpeed, maximumSpeed),
                   std::clamp((origin.y - old.y) / dt, -maximumSpeed, maximumSpeed)};
  const Vector a{std::abs(raw.dx), std::abs(raw.dy)};

  const AxisResponse rx = respond(raw.dx, previousRaw_.dx, dt, 1500, 700, 0.462, 0.338);
  const AxisResponse ry = respond(raw.dy, previousRaw_.dy, dt, 1000, 800, 0.231, 0.469);

  previousRaw_ = raw;
  const double h = std::exp(-dt / 0.1);
  energy_.dx += (1 - h) * (a.dx - energy_.dx);
  energy_.dy += (1 - h) * (a.dy - energy_.dy);

  if ((a.dy > 450 && 2 * a.dx < a.dy) || (energy_.dy > 45 && 1.5 * energy_.dx < energy_.dy)) {
    axis_ = Axis::vertical;
  } else if (energy_.dx > 45 && 1.5 * energy_.dy < energy_.dx) {
    axis_ = Axis::horizontal;
  } else if (t >= activeUntil_) {
    axis_ = Axis::none;
  }

  // Both detectors always see the step, so neither misses a reversal.
  const bool hs = horizontalShake_.update(origin.x, t);
  const bool vs = verticalShake_.update(origin.y, t);
  if ((hs || vs) && t >= nextPack_) {
    nextPack_ = t + packInterval;
    sample.shouldPack = true;
  }

  const Vector newVelocity{velocity_.dx + (rx.target - velocity_.dx) * rx.blend,
                           velocity_.dy + (ry.target - velocity_.dy) * ry.blend};
  sample.deltaVelocity = (velocity_ - newVelocity) * MotionSensitivity::bounded(sensitivity);
  velocity_ = newVelocity;

  sample.agitation = std::clamp((activeUntil_ - t) / activeDuration, 0.0, 1.0);
  sample.isShaking = sample.moved && (horizontalShake_.isShaking(t) || verticalShake_.isShaking(t));
  sample.axis = axis_;

  position_ = origin;
  timestamp_ = t;
  return sample;
}

}  // namespace stowpad
