/*
 * Checks how a borderless window with rounded corners is hit tested and resized, in coordinates
 * whose y axis points up. The first tests cover the edge flags and the rounded outline; the rim
 * and the edges under the pointer are then checked on top of that outline. The last ones cover
 * choosing a nearest edge, dragging edges, and extending a window to a screen edge. Frames are
 * kept on the usable screen, which ends 10 below the screen's top.
 */
#include "stowpad/geometry/window_resize_geometry.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "geometry_printing.hpp"

namespace stowpad {
namespace {

using E = WindowResizeEdges;
namespace WRG = WindowResizeGeometry;

// Spells out the set flags for failure messages, as in "{ left bottom }"; the empty set gives "{
// }".
std::string describe(WindowResizeEdges e) {
  std::string s = "{";
  if (e.contains(E::top)) s += " top";
  if (e.contains(E::left)) s += " left";
  if (e.contains(E::bottom)) s += " bottom";
  if (e.contains(E::right)) s += " right";
  return s + " }";
}

TEST(WindowResizeEdges, BitsAndRawValues) {
  EXPECT_EQ(1, E::top.rawValue);
  EXPECT_EQ(2, E::left.rawValue);
  EXPECT_EQ(4, E::bottom.rawValue);
  EXPECT_EQ(8, E::right.rawValue);
  EXPECT_EQ(0, E{}.rawValue);
  EXPECT_TRUE(E{}.isEmpty());
  // The flags combine as bits: 2 | 4 = 6.
  const E corner = E::left | E::bottom;
  EXPECT_EQ(6, corner.rawValue);
  EXPECT_TRUE(corner.contains(E::left));
  EXPECT_FALSE(corner.contains(E::top));
  // contains needs all the bits asked for; sharing only left is not enough.
  EXPECT_FALSE(corner.contains(E::left | E::top));

  // The order of allCases, with right before bottom, unlike the bit values above where bottom is 4
  // and right is 8. The loop pairs the two lists by index.
  const char* raws[] = {"top", "left", "right", "bottom"};
  for (std::size_t i = 0; i < 4; ++i) {
    const BoxWindowEdge edge = BoxWindowEdge::allCases[i];
    EXPECT_EQ(raws[i], edge.rawValue());
    EXPECT_EQ(edge, BoxWindowEdge::fromRawValue(raws[i]));
  }
  EXPECT_FALSE(BoxWindowEdge::fromRawValue("Top"));
  EXPECT_EQ(3, WRG::grip);
}

TEST(WindowResizeGeometry, InsideFlatBandsAndCorners) {
  // Bounds away from the origin, so a calculation that forgets to subtract minX or minY shows up.
  const Rect bounds(100, 50, 500, 400);  // corner radius 24 at inset 0
  struct Case {
    Point offset;  // from the bounds' lower-left corner
    double inset;
    bool inside;
  };
  // The left and bottom sides are inside, the right and top are not. An inset moves each side
  // inwards: at 11 the top limit is 400 − 11 = 389, so 388.99 is inside and 389 is not. At inset
  // 30, more than the radius of 24, even the corner point (30, 30) is inside, so that shape has
  // square corners.
  const Case cases[] = {
      {{250, 200}, 0, true},     {{0, 200}, 0, true},        {{500, 200}, 0, false},   {{250, 400}, 0, false},
      {{250, 0}, 0, true},       {{-0.01, 200}, 0, false},   {{0, 0}, 0, false},       {{0.5, 0.5}, 0, false},
      {{48.01, 0}, 0, true},     {{0, 48.01}, 0, true},      {{10, 10}, 0, true},      {{499.9, 399.9}, 0, false},
      {{490, 390}, 0, true},     {{1, 250}, 3, false},       {{3, 250}, 3, true},      {{5, 5}, 3, false},
      {{13, 13}, 3, true},       {{250, 388.99}, 11, true},  {{250, 389}, 11, false},  {{30, 30}, 30, true},
      // The corner crosses the diagonal where a circular arc of the radius does:
      // 24 × (1 − 1/√2) ≈ 7.03 from each side.
      {{7.0, 7.0}, 0, false},    {{7.06, 7.06}, 0, true},    {{492.97, 7.06}, 0, true}, {{493.0, 393.0}, 0, false},
  };
  for (const Case& c : cases) {
    const Point p{bounds.minX() + c.offset.x, bounds.minY() + c.offset.y};
    EXPECT_EQ(c.inside, WRG::inside(p, bounds, c.inset)) << "offset " << c.offset << " inset " << c.inset;
  }
}

TEST(WindowResizeGeometry, CornerCurveIsSymmetricAndSmooth) {
  const Rect bounds(0, 0, 300, 200);
  // Mirror images in all four corners agree, and the boundary is a single
  // curve: walking inwards along any row, once inside stays inside.
  for (double y = 0.25; y < 48; y += 0.5) {
    // Reset for each row, since each walk starts again at the left side.
    bool wasInside = false;
    for (double x = 0.25; x < 48; x += 0.5) {
      const bool in = WRG::inside({x, y}, bounds, 0);
      EXPECT_EQ(in, WRG::inside({300 - x, y}, bounds, 0)) << x << ", " << y;
      EXPECT_EQ(in, WRG::inside({x, 200 - y}, bounds, 0)) << x << ", " << y;
      EXPECT_EQ(in, WRG::inside({300 - x, 200 - y}, bounds, 0)) << x << ", " << y;
      // Swapping x and y mirrors the point in the corner's diagonal.
      EXPECT_EQ(in, WRG::inside({y, x}, bounds, 0)) << x << ", " << y;
      // Fails only on a step from inside back to outside.
      EXPECT_TRUE(in || !wasInside) << x << ", " << y;
      wasInside = in;
    }
  }
  // A window too small for the full corner still has round corners and a
  // solid middle.
  const Rect tiny(0, 0, 30, 30);
  EXPECT_TRUE(WRG::inside({15, 15}, tiny, 0));
  EXPECT_FALSE(WRG::inside({0.5, 0.5}, tiny, 0));
}

TEST(WindowResizeGeometry, Rim) {
  const Rect bounds(0, 0, 500, 400);
  // The rim lies between the outline and the same shape inset by 11, so 10.9 from the bottom
  // belongs to it and 11 does not. (12, 12) is more than 11 from both sides and still counts,
  // because the inner shape is rounded there. (3, 3) is already outside the outer curve.
  const std::pair<Point, bool> cases[] = {
      {{250, 5}, true},    {{250, 10.9}, true}, {{250, 11}, false}, {{5, 200}, true},   {{495, 200}, true},
      {{250, 200}, false}, {{-1, 200}, false},  {{3, 3}, false},    {{12, 12}, true},   {{250, 395}, true},
  };
  for (auto [p, rim] : cases) EXPECT_EQ(rim, WRG::isInRim(p, bounds)) << p;
}

TEST(WindowResizeGeometry, EdgesUnderThePointer) {
  const Rect bounds(100, 50, 500, 400);
  struct Case {
    Point offset;
    WindowResizeEdges edges;
  };
  // A pointer must be inside the outline and close to it. At (8, 8) both sides are further away
  // than the grip of 3, but the outer curve crosses the diagonal at about 7.03, so the point is
  // still near the outline and takes both edges. At (1, 30) only the left side is close enough.
  const Case cases[] = {
      {{1, 200}, E::left},
      {{0, 200}, E::left},
      {{5, 200}, {}},  // past the grip
      {{499, 200}, E::right},
      {{250, 399}, E::top},
      {{250, 1}, E::bottom},
      {{8, 8}, E::left | E::bottom},
      {{492, 392}, E::right | E::top},
      {{8, 392}, E::left | E::top},
      {{492, 8}, E::right | E::bottom},
      {{1, 30}, E::left},    // near the corner but 30 from the bottom
      {{30, 1}, E::bottom},
      {{0.5, 0.5}, {}},      // outside the rounded corner
      {{-1, 200}, {}},
      {{500, 200}, {}},
  };
  for (const Case& c : cases) {
    const Point p{bounds.minX() + c.offset.x, bounds.minY() + c.offset.y};
    const WindowResizeEdges actual = WRG::edges(p, bounds);
    EXPECT_EQ(c.edges, actual) << "offset " << c.offset << ": got " << describe(actual) << ", want "
                               << describe(c.edges);
  }
}

TEST(WindowResizeGeometry, NearestEdgeWithTiesInOrder) {
  const Rect bounds(0, 0, 100, 50);
  // Ties go to the first of top, left, right, bottom. At (25, 25) top, left and bottom are all 25
  // away and top wins; at (100, 0) right wins over bottom. Points outside the bounds get an answer
  // too.
  const std::pair<Point, BoxWindowEdge> cases[] = {
      {{50, 45}, BoxWindowEdge::top},   {{2, 25}, BoxWindowEdge::left},     {{98, 25}, BoxWindowEdge::right},
      {{50, 1}, BoxWindowEdge::bottom}, {{25, 25}, BoxWindowEdge::top},     {{0, 0}, BoxWindowEdge::left},
      {{100, 0}, BoxWindowEdge::right}, {{-10, 25}, BoxWindowEdge::left},   {{50, 60}, BoxWindowEdge::top},
      {{50, 25}, BoxWindowEdge::top},   {{75, 25}, BoxWindowEdge::top},     {{80, 10}, BoxWindowEdge::bottom},
  };
  for (auto [p, edge] : cases) EXPECT_EQ(edge.rawValue(), WRG::nearestEdge(p, bounds).rawValue()) << p;
}

TEST(WindowResizeGeometry, ResizedStaysOnTheUsableScreenAndAboveTheMinimum) {
  const Rect screen(0, 0, 1440, 900);  // usable: (0, 0, 1440, 890)
  const Rect frame(100, 100, 620, 470);
  struct Case {
    const char* name;
    Vector delta;
    WindowResizeEdges edges;
    Rect expected;
  };
  // The side opposite the dragged one stays fixed. The left edge stops at 720 − 344 = 376 and the
  // bottom edge at 570 − 164 = 406, which keep the minimum of 344 × 164; the top stops at 890, a
  // height of 790. With both left and right set, each moves by 10 and the width stays 620.
  const Case cases[] = {
      {"left far right stops at the minimum width", {1000, 0}, E::left, Rect(376, 100, 344, 470)},
      {"left far left stops at the screen", {-500, 0}, E::left, Rect(0, 100, 720, 470)},
      {"right far right", {1000, 0}, E::right, Rect(100, 100, 1340, 470)},
      {"right far left", {-1000, 0}, E::right, Rect(100, 100, 344, 470)},
      {"bottom far up", {0, 1000}, E::bottom, Rect(100, 406, 620, 164)},
      {"bottom far down", {0, -1000}, E::bottom, Rect(100, 0, 620, 570)},
      {"top far up stops at the usable top", {0, 1000}, E::top, Rect(100, 100, 620, 790)},
      {"top far down", {0, -1000}, E::top, Rect(100, 100, 620, 164)},
      {"corner", {-50, 20}, E::left | E::top, Rect(50, 100, 670, 490)},
      {"no edges", {30, 30}, {}, frame},
      {"left then right", {10, 0}, E::left | E::right, Rect(110, 100, 620, 470)},
  };
  for (const Case& c : cases) EXPECT_EQ(c.expected, WRG::resized(frame, c.delta, c.edges, screen)) << c.name;

  // On a screen narrower or lower than the minimum body, the usable screen is the minimum.
  const Rect small(0, 0, 300, 100);  // usable 300 × 90
  EXPECT_EQ(Rect(0, 0, 300, 90), WRG::resized(Rect(0, 0, 300, 90), {1000, 0}, E::left, small));
  EXPECT_EQ(Rect(0, 0, 300, 90), WRG::resized(Rect(0, 0, 300, 90), {0, 1000}, E::bottom, small));
}

TEST(WindowResizeGeometry, ExtendedToAScreenEdge) {
  const Rect screen(0, 0, 1440, 900);
  const Rect frame(100, 100, 620, 470);
  // Top replaces the whole frame by the usable screen, wherever the frame was. The other edges
  // move one side and keep the opposite one: left keeps 720 as its right side.
  EXPECT_EQ(Rect(0, 0, 1440, 890), WRG::extended(frame, BoxWindowEdge::top, screen));
  EXPECT_EQ(Rect(0, 0, 1440, 890), WRG::extended(Rect(-5000, 3, 1, 1), BoxWindowEdge::top, screen));
  EXPECT_EQ(Rect(0, 100, 720, 470), WRG::extended(frame, BoxWindowEdge::left, screen));
  EXPECT_EQ(Rect(100, 100, 1340, 470), WRG::extended(frame, BoxWindowEdge::right, screen));
  EXPECT_EQ(Rect(100, 0, 620, 570), WRG::extended(frame, BoxWindowEdge::bottom, screen));
  // A screen with its own origin: left gives 720 − 200 = 520 and bottom gives 870 − 300 = 570,
  // which would be wrong if the origin were taken as 0.
  const Rect offset(200, 300, 1000, 700);  // usable (200, 300, 1000, 690)
  EXPECT_EQ(Rect(200, 400, 520, 470), WRG::extended(Rect(500, 400, 220, 470), BoxWindowEdge::left, offset));
  EXPECT_EQ(Rect(500, 300, 220, 570), WRG::extended(Rect(500, 400, 220, 470), BoxWindowEdge::bottom, offset));
}

}  // namespace
}  // namespace stowpad
