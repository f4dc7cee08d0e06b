#include "stowpad/motion/card_throw_motion.hpp"

#include <algorithm>
#include <cmath>

namespace stowpad {

namespace {

constexpr double kLongestGap = 0.15;
// Smaller steps are pointer jitter, not movement.
constexpr double kNoticeableStep = 0.25;
// Time constant of the velocity filter and of the decay after the last sample.
constexpr double kFilterTime = 0.035;
// A release this long after the last real movement is a drop, not a throw.
constexpr double kStillAfter = 0.1;
// The release feels right slightly slower than the pointer was.
constexpr double kReleaseDamping = 0.85;
constexpr double kMinimumThrowSpeed = 18;

}  // namespace

void CardThrowMotion::sample(Point p, double t) noexcept {
  if (!p.isFinite() || !std::isfinite(t)) {
    reset();
    return;
  }
  if (position_ && timestamp_) {
    const double dt = t - *timestamp_;
    if (dt > 0 && dt <= kLongestGap) {
      const Vector d = p - *position_;
      const double a = 1 - std::exp(-dt / kFilterTime);
      const Vector next = filtered_ + (Vector{d.dx / dt, d.dy / dt} - filtered_) * a;
      if (next.isFinite()) {
        if (d.length() >= kNoticeableStep) lastMovement_ = t;
        filtered_ = next;
      } else {
        // A step too large for its time overflows; there is no velocity to keep.
        lastMovement_.reset();
        filtered_ = {};
      }
    } else if (dt != 0) {
      lastMovement_.reset();
      filtered_ = {};
    }
  }
  position_ = p;
  timestamp_ = t;
}

Vector CardThrowMotion::velocity(double t) const noexcept {
  if (!timestamp_ || !lastMovement_ || !std::isfinite(t) || t < *timestamp_ || t - *lastMovement_ >= kStillAfter) {
    return {};
  }
  const Vector v = filtered_ * (kReleaseDamping * std::exp(-(t - *timestamp_) / kFilterTime));
  const double speed = v.length();
  if (!(speed >= kMinimumThrowSpeed) || !std::isfinite(speed)) return {};
  return v * std::min(maximumSpeed / speed, 1.0);
}

}  // namespace stowpad
