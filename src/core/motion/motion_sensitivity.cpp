#include "stowpad/motion/motion_sensitivity.hpp"

#include <algorithm>
#include <cmath>

namespace stowpad::MotionSensitivity {

double bounded(double value) noexcept {
  // std::clamp would pass NaN through.
  if (!std::isfinite(value)) return defaultValue;
  return std::clamp(value, minimumValue, maximumValue);
}

}  // namespace stowpad::MotionSensitivity
