// MotionSensitivity: the default and the bounds of the user's motion-sensitivity
// setting, a factor applied to the velocity change a moving box passes to its pile.
// Constants and a pure function only; safe from any thread.
#pragma once

namespace stowpad::MotionSensitivity {

inline constexpr double defaultValue = 0.7;
inline constexpr double minimumValue = 0.5;
inline constexpr double maximumValue = 1.5;

// A value that is not finite gives defaultValue; anything else is clamped to
// [minimumValue, maximumValue].
double bounded(double value) noexcept;

}  // namespace stowpad::MotionSensitivity
