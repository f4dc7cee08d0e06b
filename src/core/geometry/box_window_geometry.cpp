#include "stowpad/geometry/box_window_geometry.hpp"

#include <algorithm>
#include <cmath>

namespace stowpad::BoxWindowGeometry {

Rect controls(const Rect& frame) noexcept {
  // Whole points keep the control artwork crisp; std::round rounds halves away from zero.
  return Rect(std::round(frame.minX() + 24), std::round(frame.maxY() - 11), 78, 14);
}

Rect constrained(const Rect& frame, const Rect& screen) noexcept {
  // Only the height can push the top past the limit; x and the size stay.
  const double y = std::min(screen.maxY() - headroomHeight - frame.height(), frame.minY());
  return Rect(frame.minX(), y, frame.width(), frame.height());
}

Rect enlarged(const Rect& screen) noexcept {
  return Rect(screen.minX(), screen.minY(), screen.width(), std::max(screen.height() - headroomHeight, 1.0));
}

}  // namespace stowpad::BoxWindowGeometry
