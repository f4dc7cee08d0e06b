// Geometry values shared by the motion, layout and window models: Point, Vector,
// Size and Rect, all double precision, with the usual rectangle operations.
//
// Coordinates have their origin at the lower-left with y growing upward, except
// where a caller states pixel coordinates (origin top-left, y downward); the
// operations here do not care which.
//
// A Rect may carry a negative width or height; every operation reads it through
// its standardised form (minX ≤ maxX, minY ≤ maxY), so (10, 0, −4, 2) and
// (6, 0, 4, 2) behave alike. The null rect (Rect::null(), origin at +infinity)
// is the "no rectangle" answer of intersection and inset; it contains nothing,
// is the identity of union and intersects nothing.
//
// Plain values, safe to copy and share across threads.
#pragma once

#include <algorithm>
#include <cmath>
#include <limits>

namespace stowpad {

struct Point {
  double x = 0;
  double y = 0;

  friend constexpr bool operator==(const Point&, const Point&) = default;
  bool isFinite() const noexcept { return std::isfinite(x) && std::isfinite(y); }
};

struct Vector {
  double dx = 0;
  double dy = 0;

  friend constexpr bool operator==(const Vector&, const Vector&) = default;
  bool isFinite() const noexcept { return std::isfinite(dx) && std::isfinite(dy); }
  // Euclidean length; hypot keeps it finite where dx² + dy² would overflow.
  double length() const noexcept { return std::hypot(dx, dy); }

  friend constexpr Vector operator+(Vector a, Vector b) noexcept { return {a.dx + b.dx, a.dy + b.dy}; }
  friend constexpr Vector operator-(Vector a, Vector b) noexcept { return {a.dx - b.dx, a.dy - b.dy}; }
  friend constexpr Vector operator*(Vector a, double k) noexcept { return {a.dx * k, a.dy * k}; }
};

constexpr Vector operator-(Point a, Point b) noexcept { return {a.x - b.x, a.y - b.y}; }
constexpr Point operator+(Point p, Vector v) noexcept { return {p.x + v.dx, p.y + v.dy}; }

inline double distance(Point a, Point b) noexcept { return (a - b).length(); }

struct Size {
  double width = 0;
  double height = 0;

  friend constexpr bool operator==(const Size&, const Size&) = default;
  bool isFinite() const noexcept { return std::isfinite(width) && std::isfinite(height); }
};

struct Rect {
  Point origin;
  Size size;

  constexpr Rect() = default;
  constexpr Rect(Point o, Size s) : origin(o), size(s) {}
  constexpr Rect(double x, double y, double width, double height) : origin{x, y}, size{width, height} {}

  // The "no rectangle" value: what intersection gives for disjoint rectangles.
  static constexpr Rect null() noexcept {
    constexpr double inf = std::numeric_limits<double>::infinity();
    return Rect(inf, inf, 0, 0);
  }
  constexpr bool isNull() const noexcept {
    constexpr double inf = std::numeric_limits<double>::infinity();
    return origin.x == inf || origin.y == inf;
  }
  // True for the null rect and for rectangles without area.
  constexpr bool isEmpty() const noexcept { return isNull() || size.width == 0 || size.height == 0; }

  constexpr double minX() const noexcept { return size.width < 0 ? origin.x + size.width : origin.x; }
  constexpr double maxX() const noexcept { return size.width < 0 ? origin.x : origin.x + size.width; }
  constexpr double minY() const noexcept { return size.height < 0 ? origin.y + size.height : origin.y; }
  constexpr double maxY() const noexcept { return size.height < 0 ? origin.y : origin.y + size.height; }
  constexpr double midX() const noexcept { return minX() + width() / 2; }
  constexpr double midY() const noexcept { return minY() + height() / 2; }
  constexpr double width() const noexcept { return size.width < 0 ? -size.width : size.width; }
  constexpr double height() const noexcept { return size.height < 0 ? -size.height : size.height; }

  // The same rectangle with a non-negative size.
  constexpr Rect standardized() const noexcept {
    if (isNull()) return null();
    return Rect(minX(), minY(), width(), height());
  }

  // Half-open containment: minX ≤ x < maxX and minY ≤ y < maxY. So a point on
  // the shared edge of two adjacent rectangles belongs to exactly one of them.
  constexpr bool contains(Point p) const noexcept {
    return !isNull() && minX() <= p.x && p.x < maxX() && minY() <= p.y && p.y < maxY();
  }

  // The smallest rectangle holding both; the null rect is ignored.
  constexpr Rect united(const Rect& other) const noexcept {
    if (isNull()) return other.standardized();
    if (other.isNull()) return standardized();
    const double x0 = std::min(minX(), other.minX());
    const double y0 = std::min(minY(), other.minY());
    return Rect(x0, y0, std::max(maxX(), other.maxX()) - x0, std::max(maxY(), other.maxY()) - y0);
  }

  // The common part; rectangles that merely touch give a rectangle without
  // area on the shared edge, rectangles apart give the null rect.
  constexpr Rect intersection(const Rect& other) const noexcept {
    if (isNull() || other.isNull()) return null();
    const double x0 = std::max(minX(), other.minX());
    const double x1 = std::min(maxX(), other.maxX());
    const double y0 = std::max(minY(), other.minY());
    const double y1 = std::min(maxY(), other.maxY());
    if (!(x0 <= x1) || !(y0 <= y1)) return null();
    return Rect(x0, y0, x1 - x0, y1 - y0);
  }

  constexpr bool intersects(const Rect& other) const noexcept { return !intersection(other).isNull(); }

  // Moves every side inwards by dx and dy (outwards when negative). A rectangle
  // that would turn inside out becomes the null rect.
  constexpr Rect insetBy(double dx, double dy) const noexcept {
    if (isNull()) return null();
    const double w = width() - 2 * dx;
    const double h = height() - 2 * dy;
    if (!(w >= 0) || !(h >= 0)) return null();
    return Rect(minX() + dx, minY() + dy, w, h);
  }

  // The smallest rectangle with whole-number sides that holds this one.
  Rect integral() const noexcept {
    if (isNull()) return null();
    const double x0 = std::floor(minX());
    const double y0 = std::floor(minY());
    return Rect(x0, y0, std::ceil(maxX()) - x0, std::ceil(maxY()) - y0);
  }

  bool isFinite() const noexcept { return origin.isFinite() && size.isFinite(); }

  // Exact field comparison (a rect and its standardised form differ here).
  friend constexpr bool operator==(const Rect&, const Rect&) = default;
};

}  // namespace stowpad
