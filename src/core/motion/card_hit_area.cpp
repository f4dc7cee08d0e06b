#include "stowpad/motion/card_hit_area.hpp"

#include <algorithm>
#include <cmath>

namespace stowpad::CardHitArea {

bool contains(Point point, Point center, Size size, double angle, double scale) noexcept {
  const double s = std::sin(angle);
  const double c = std::cos(angle);
  const double dx = point.x - center.x;
  const double dy = point.y - center.y;
  // The point in the card's own axes (rotated back by angle).
  const double u = std::abs(dx * c + dy * s);
  const double v = std::abs(dy * c - dx * s);
  // std::max(NaN, 32) would give NaN, and NaN fails the comparisons: no hit.
  return u <= std::max(size.width * scale, minimumTarget) / 2 && v <= std::max(size.height * scale, minimumTarget) / 2;
}

}  // namespace stowpad::CardHitArea
