// Resizing a box window: which edge a press on the rim grabs, how a resize drag
// or an extension to the screen's edge changes the window's frame.
//
// BoxWindowEdge names one side; WindowResizeEdges is a set of sides (a corner
// combines two). Coordinates in points, origin lower-left, y upward. Plain
// values, constants and pure functions; safe from any thread.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

#include "stowpad/geometry/values.hpp"

namespace stowpad {

class BoxWindowEdge {
 public:
  enum Case { top, left, right, bottom };

  static constexpr std::array<Case, 4> allCases{top, left, right, bottom};

  constexpr BoxWindowEdge(Case value) noexcept : value_(value) {}

  // The case whose raw value is exactly `rawValue`; absent otherwise.
  static std::optional<BoxWindowEdge> fromRawValue(std::string_view rawValue) noexcept;

  constexpr Case value() const noexcept { return value_; }
  // "top", "left", "right", "bottom".
  std::string_view rawValue() const noexcept;

  friend constexpr bool operator==(BoxWindowEdge, BoxWindowEdge) = default;

 private:
  Case value_;
};

// A set of window sides, stored as bits of rawValue.
struct WindowResizeEdges {
  std::int64_t rawValue = 0;

  static const WindowResizeEdges top;
  static const WindowResizeEdges left;
  static const WindowResizeEdges bottom;
  static const WindowResizeEdges right;

  constexpr bool isEmpty() const noexcept { return rawValue == 0; }
  // Whether every side of `other` is in this set.
  constexpr bool contains(WindowResizeEdges other) const noexcept {
    return (rawValue & other.rawValue) == other.rawValue;
  }
  friend constexpr WindowResizeEdges operator|(WindowResizeEdges a, WindowResizeEdges b) noexcept {
    return {a.rawValue | b.rawValue};
  }
  friend constexpr bool operator==(WindowResizeEdges, WindowResizeEdges) = default;
};

inline constexpr WindowResizeEdges WindowResizeEdges::top{1};
inline constexpr WindowResizeEdges WindowResizeEdges::left{2};
inline constexpr WindowResizeEdges WindowResizeEdges::bottom{4};
inline constexpr WindowResizeEdges WindowResizeEdges::right{8};

namespace WindowResizeGeometry {

// Width of the band along the outline in which a press starts a resize.
inline constexpr double grip = 3;
// Corner radius of the window's outline.
inline constexpr double cornerRadius = 24;
// How far in from the outline the rim reaches.
inline constexpr double rimDepth = 11;

// Whether `point` lies inside the window outline `bounds` shrunk by `inset` on
// every side: a rounded rectangle with corner radius cornerRadius − inset and
// smooth (curvature-continuous) corners. Points on the outline's left and
// bottom edges are inside, on its right and top edges outside.
bool inside(Point point, const Rect& bounds, double inset) noexcept;

// Whether `point` is on the window's rim: inside the outline, but not more than
// rimDepth in from it.
bool isInRim(Point point, const Rect& bounds) noexcept;

// The sides a press at `point` resizes: empty unless the point lies in the
// grip band; both sides of a corner within cornerRadius of one.
WindowResizeEdges edges(Point point, const Rect& bounds) noexcept;

// The side nearest to `point`; ties go to the earlier of top, left, right, bottom.
BoxWindowEdge nearestEdge(Point point, const Rect& bounds) noexcept;

// `frame` with the sides in `edges` moved by `delta`, kept within the usable
// screen and no smaller than the minimum body size (or the usable screen, if
// that is smaller). The other sides stay where they are.
Rect resized(const Rect& frame, Vector delta, WindowResizeEdges edges, const Rect& screen) noexcept;

// `frame` stretched to the usable screen's side `edge`; `top` fills the whole
// usable screen.
Rect extended(const Rect& frame, BoxWindowEdge edge, const Rect& screen) noexcept;

}  // namespace WindowResizeGeometry
}  // namespace stowpad
