#include "stowpad/motion/card_hover_readiness.hpp"

#include <cmath>

namespace stowpad {

namespace {

// Longest gap between samples of one rest.
constexpr double kLongestGap = 0.12;
// How far the pointer may wander and still be resting.
constexpr double kRestRadius = 1.5;
constexpr double kRestDuration = 0.25;

bool isCalm(Vector v, double w) noexcept {
  // Written so that NaN fails: an unknown motion is not calm.
  return v.length() <= CardHoverReadiness::maximumSpeed && std::abs(w) <= CardHoverReadiness::maximumSpin;
}

}  // namespace

void CardHoverReadiness::sample(Point p, Vector v, double w, double t) noexcept {
  const bool continuous = !previousTime_ || (t - *previousTime_ <= kLongestGap && t >= *previousTime_);
  // A non-finite time is not kept; it clears the rest below, so the next
  // sample starts a new rest whatever it finds here.
  if (std::isfinite(t)) {
    previousTime_ = t;
  } else {
    previousTime_.reset();
  }

  if (!p.isFinite() || !std::isfinite(t) || !isCalm(v, w)) {
    anchor_.reset();
    stableSince_.reset();
    isReady_ = false;
    return;
  }
  if (continuous && anchor_ && stableSince_ && distance(*anchor_, p) <= kRestRadius) {
    isReady_ = t - *stableSince_ >= kRestDuration;
    return;
  }
  anchor_ = p;
  stableSince_ = t;
  isReady_ = false;
}

bool CardHoverReadiness::allowsHover(Vector v, double w) const noexcept { return isReady_ && isCalm(v, w); }

}  // namespace stowpad
