// SettleMotion: the small wobble a box performs while its pile settles: two
// short bursts of three cycles each under a sin² envelope.
// Constants and a pure function; safe from any thread.
#pragma once

#include "stowpad/geometry/values.hpp"

namespace stowpad::SettleMotion {

// Length of the settle, in seconds; offset() takes progress through it.
inline constexpr double duration = 1;
inline constexpr double relaxationDuration = 2;

// The offset (points) to add to the box's resting position at `progress`, a
// fraction of duration. Zero outside the bursts (0.05, 0.40) and (0.55, 0.90)
// and for a progress that is not finite.
Vector offset(double progress) noexcept;

}  // namespace stowpad::SettleMotion
