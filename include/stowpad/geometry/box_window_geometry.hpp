// BoxWindowGeometry: the fixed measures of a box window's chrome, where its
// window controls sit, and how a box window is held below the top of its screen.
// Screen coordinates in points, origin lower-left, y upward (the top of a
// rectangle is its maxY). Constants and pure functions; safe from any thread.
#pragma once

#include "stowpad/geometry/box_size.hpp"
#include "stowpad/geometry/values.hpp"

namespace stowpad::BoxWindowGeometry {

// Scale of the chrome artwork relative to its design size.
inline constexpr double chromeScale = 25.0 / 31.0;
inline constexpr double rim = 13.64;
inline constexpr double outerRadius = 29.76;
inline constexpr double innerRadius = 16.12;
inline constexpr Size controlSize{96, 17.36};
inline constexpr double controlOverlap = 13.64;
inline constexpr Size minimumBodySize{344, 164};
// The gap kept between a box window's top and its screen's top; the same for
// every box size (see headroom()).
inline constexpr double headroomHeight = 10;

// The frame of the window controls of a window with `frame`, in whole points.
Rect controls(const Rect& frame) noexcept;

// `frame` lowered, if needed, so that its top stays headroomHeight below the
// screen's top; x, width and height are unchanged.
Rect constrained(const Rect& frame, const Rect& screen) noexcept;

// The usable part of `screen`: all of it less the headroom at its top (at
// least 1 point tall). The frame of a box enlarged to fill its screen.
Rect enlarged(const Rect& screen) noexcept;

// The headroom of a box of `size`.
constexpr double headroom(BoxSize) noexcept { return headroomHeight; }

}  // namespace stowpad::BoxWindowGeometry
