#include "stowpad/geometry/screenshot_geometry.hpp"

#include <algorithm>
#include <cmath>

namespace stowpad::ScreenshotGeometry {

Rect moved(const Rect& rect, Vector delta, const Rect& bounds) noexcept {
  // max after min: a rectangle larger than the bounds ends up at their minimum side.
  const double x = std::max(bounds.minX(), std::min(rect.minX() + delta.dx, bounds.maxX() - rect.width()));
  const double y = std::max(bounds.minY(), std::min(rect.minY() + delta.dy, bounds.maxY() - rect.height()));
  return Rect(x, y, rect.width(), rect.height());
}

Rect resized(const Rect& rect, Vector delta, std::int64_t edges, const Rect& bounds) noexcept {
  const double minW = std::min(rect.width(), minimumSide);
  const double minH = std::min(rect.height(), minimumSide);
  double minX = rect.minX();
  double maxX = rect.maxX();
  double minY = rect.minY();
  double maxY = rect.maxY();
  if (edges & minXEdge) minX = std::max(bounds.minX(), std::min(minX + delta.dx, maxX - minW));
  if (edges & maxXEdge) maxX = std::min(bounds.maxX(), std::max(maxX + delta.dx, minX + minW));
  if (edges & minYEdge) minY = std::max(bounds.minY(), std::min(minY + delta.dy, maxY - minH));
  if (edges & maxYEdge) maxY = std::min(bounds.maxY(), std::max(maxY + delta.dy, minY + minH));
  return Rect(minX, minY, maxX - minX, maxY - minY);
}

Rect pixels(const Rect& rect, Size viewSize, Size pixelSize) noexcept {
  const double vw = viewSize.width;
  const double vh = viewSize.height;
  const double pw = pixelSize.width;
  const double ph = pixelSize.height;
  // An empty or broken view would divide by zero and give NaN or infinite pixels.
  if (!viewSize.isFinite() || !(vw > 0) || !(vh > 0)) return Rect::null();
  if (!pixelSize.isFinite() || pw < 0 || ph < 0) return Rect::null();
  if (rect.isNull() || !rect.isFinite()) return Rect::null();

  const Rect scaled(pw * rect.minX() / vw, ph * (vh - rect.maxY()) / vh, pw * rect.width() / vw,
                    ph * rect.height() / vh);
  // Only coordinates far beyond any screen overflow here; there is no pixel to give.
  if (!scaled.isFinite()) return Rect::null();
  return scaled.integral().intersection(Rect(0, 0, pw, ph));
}

}  // namespace stowpad::ScreenshotGeometry
