#include "stowpad/geometry/window_resize_geometry.hpp"

#include <algorithm>
#include <cmath>

#include "stowpad/geometry/box_window_geometry.hpp"

namespace stowpad {

std::optional<BoxWindowEdge> BoxWindowEdge::fromRawValue(std::string_view rawValue) noexcept {
  for (Case c : allCases) {
    if (BoxWindowEdge(c).rawValue() == rawValue) return BoxWindowEdge(c);
  }
  return std::nullopt;
}

std::string_view BoxWindowEdge::rawValue() const noexcept {
  switch (value_) {
    case top: return "top";
    case left: return "left";
    case right: return "right";
    case bottom: return "bottom";
  }
  return "top";
}

namespace WindowResizeGeometry {

namespace {

// The corner curve. A circular arc meets the straight sides with a jump in
// curvature, which reads as a visible kink at this size; the outline instead
// uses a quarter superellipse |u|^n + |v|^n = 1, whose curvature falls to zero
// where it meets the sides (n > 2), so the outline is curvature-continuous.
//
// The curve leaves the straight side kCornerExtent radii before the corner,
// easing in gradually, and n is chosen so that the curve crosses the corner's
// diagonal exactly where a circular arc of the same radius does, at
// (1 − 1/√2) × radius from each side. So the corner "has" the stated radius
// where it is most visible, and is only gentler towards the sides.
constexpr double kCornerExtent = 1.5;

double cornerExponent() noexcept {
  static const double exponent = -1 / std::log2(1 - (1 - 1 / std::sqrt(2.0)) / kCornerExtent);
  return exponent;
}

// Whether a point at distances dx, dy from the two sides that meet at a corner
// lies inside a corner of `radius` on a rectangle of size width × height.
bool insideCorner(double dx, double dy, double radius, double width, double height) noexcept {
  // On a rectangle too small for the full curve the corners shrink to fit, as
  // two corners of one side must not overlap.
  const double extent = std::min(kCornerExtent * radius, std::min(width, height) / 2);
  if (!(extent > 0) || dx >= extent || dy >= extent) return true;
  const double n = cornerExponent();
  const double u = 1 - dx / extent;
  const double v = 1 - dy / extent;
  return std::pow(u, n) + std::pow(v, n) <= 1;
}

}  // namespace

bool inside(Point point, const Rect& bounds, double inset) noexcept {
  const Rect r = bounds.insetBy(inset, inset);
  if (!r.contains(point)) return false;
  const double radius = cornerRadius - inset;
  const double toVertical = std::min(point.x - r.minX(), r.maxX() - point.x);
  const double toHorizontal = std::min(point.y - r.minY(), r.maxY() - point.y);
  // The flat bands along the sides are decided without the curve.
  if (toVertical > 2 * radius || toHorizontal > 2 * radius) return true;
  return insideCorner(toVertical, toHorizontal, std::max(radius, 0.0), r.width(), r.height());
}

bool isInRim(Point point, const Rect& bounds) noexcept {
  return inside(point, bounds, 0) && !inside(point, bounds, rimDepth);
}

WindowResizeEdges edges(Point point, const Rect& bounds) noexcept {
  if (!inside(point, bounds, 0) || inside(point, bounds, grip)) return {};
  const double dx = std::min(bounds.maxX() - point.x, point.x - bounds.minX());
  const double dy = std::min(bounds.maxY() - point.y, point.y - bounds.minY());
  const WindowResizeEdges h = point.x < bounds.midX() ? WindowResizeEdges::left : WindowResizeEdges::right;
  const WindowResizeEdges v = point.y < bounds.midY() ? WindowResizeEdges::bottom : WindowResizeEdges::top;
  if (dx < cornerRadius && dy < cornerRadius) return h | v;
  return dx < dy ? h : v;
}

BoxWindowEdge nearestEdge(Point point, const Rect& bounds) noexcept {
  BoxWindowEdge best = BoxWindowEdge::top;
  double bestDistance = bounds.maxY() - point.y;
  const std::pair<BoxWindowEdge, double> others[] = {
      {BoxWindowEdge::left, point.x - bounds.minX()},
      {BoxWindowEdge::right, bounds.maxX() - point.x},
      {BoxWindowEdge::bottom, point.y - bounds.minY()},
  };
  // Strictly smaller only, so earlier edges win ties.
  for (const auto& [edge, d] : others) {
    if (d < bestDistance) {
      best = edge;
      bestDistance = d;
    }
  }
  return best;
}

Rect resized(const Rect& frame, Vector delta, WindowResizeEdges edges, const Rect& screen) noexcept {
  const Rect usable = BoxWindowGeometry::enlarged(screen);
  const double minW = std::min(usable.width(), BoxWindowGeometry::minimumBodySize.width);
  const double minH = std::min(usable.height(), BoxWindowGeometry::minimumBodySize.height);
  double minX = frame.minX();
  double maxX = frame.maxX();
  double minY = frame.minY();
  double maxY = frame.maxY();
  if (edges.contains(WindowResizeEdges::left)) minX = std::max(usable.minX(), std::min(minX + delta.dx, maxX - minW));
  if (edges.contains(WindowResizeEdges::right)) maxX = std::min(usable.maxX(), std::max(maxX + delta.dx, minX + minW));
  if (edges.contains(WindowResizeEdges::bottom)) minY = std::max(usable.minY(), std::min(minY + delta.dy, maxY - minH));
  if (edges.contains(WindowResizeEdges::top)) maxY = std::min(usable.maxY(), std::max(maxY + delta.dy, minY + minH));
  return Rect(minX, minY, maxX - minX, maxY - minY);
}

Rect extended(const Rect& frame, BoxWindowEdge edge, const Rect& screen) noexcept {
  const Rect u = BoxWindowGeometry::enlarged(screen);
  switch (edge.value()) {
    case BoxWindowEdge::top: return u;
    case BoxWindowEdge::left: return Rect(u.minX(), frame.minY(), frame.maxX() - u.minX(), frame.height());
    case BoxWindowEdge::right: return Rect(frame.minX(), frame.minY(), u.maxX() - frame.minX(), frame.height());
    case BoxWindowEdge::bottom: return Rect(frame.minX(), u.minY(), frame.width(), frame.maxY() - u.minY());
  }
  return frame;
}

}  // namespace WindowResizeGeometry
}  // namespace stowpad
