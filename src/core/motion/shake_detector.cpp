#include "stowpad/motion/shake_detector.hpp"

#include <cmath>

namespace stowpad {

bool ShakeDetector::update(double x, double time) noexcept {
  if (!std::isfinite(x) || !std::isfinite(time)) return false;

  bool event = false;
  if (previous_ && std::abs(x - *previous_) > minimumStep) {
    const double step = std::abs(x - *previous_);
    const double sign = x > *previous_ ? 1.0 : -1.0;

    if (time - lastMovement_ > pause) {
      travel_ = 0;
      turns_ = 0;
      direction_ = sign;
    } else if (direction_ == 0) {
      direction_ = sign;
    }
    lastMovement_ = time;

    if (sign != direction_) {
      // A reversal counts only after a long enough stroke, and not twice in a
      // row within minimumTurnInterval (a bounce of the pointer).
      if (travel_ >= minimumTravel && time - lastTurn_ >= minimumTurnInterval) {
        turns_ += 1;
        if (turns_ > 1 || time < shakingUntil_) shakingUntil_ = time + shakingHold;
        lastTurn_ = time;
      }
      direction_ = sign;
      travel_ = 0;
    }

    travel_ += step;

    if (turns_ >= eventTurns && travel_ >= minimumTravel && time >= cooldown_) {
      travel_ = 0;
      turns_ = 0;
      cooldown_ = time + eventCooldown;
      event = true;
    }
  }
  previous_ = x;
  return event;
}

}  // namespace stowpad
