// CardHitArea: whether a point hits a rotated, scaled card. Small cards keep a
// minimumTarget × minimumTarget target so they stay easy to grab.
// Constants and a pure function; safe from any thread.
#pragma once

#include "stowpad/geometry/values.hpp"

namespace stowpad::CardHitArea {

inline constexpr double minimumTarget = 32;

// True when `point` lies on the card of natural `size` centred at `center`,
// turned by `angle` radians (counter-clockwise) and drawn at `scale`. Edges
// count as hits; a non-finite argument never hits.
bool contains(Point point, Point center, Size size, double angle, double scale) noexcept;

}  // namespace stowpad::CardHitArea
