/*
 * Checks the three box sizes and the placement of box windows against fixed numbers. The size test
 * ties names, titles and dimensions together; the window tests feed frames and screens to
 * BoxWindowGeometry and compare whole rectangles. The y axis points up, so the top of a rectangle
 * is its y plus its height, and the headroom of 10 is taken off at the top of the screen.
 */
#include "stowpad/geometry/box_window_geometry.hpp"

#include <gtest/gtest.h>

#include <cmath>

#include "geometry_printing.hpp"
#include "stowpad/geometry/box_size.hpp"

namespace stowpad {
namespace {

TEST(BoxSize, CasesRawValuesTitlesAndSizes) {
  struct Case {
    BoxSize size;
    const char* raw;
    const char* title;
    Size points;
  };
  // The rows must stand in the order of BoxSize::allCases, because the loop pairs them by index.
  const Case cases[] = {
      {BoxSize::small, "small", "Small", {500, 379}},
      {BoxSize::medium, "medium", "Medium", {620, 470}},
      {BoxSize::large, "large", "Large", {760, 576}},
  };
  ASSERT_EQ(3u, BoxSize::allCases.size());
  for (std::size_t i = 0; i < 3; ++i) {
    const Case& c = cases[i];
    EXPECT_EQ(c.size, BoxSize(BoxSize::allCases[i]));
    EXPECT_EQ(c.raw, c.size.rawValue());
    EXPECT_EQ(c.title, c.size.title());
    EXPECT_EQ(c.points, c.size.size());
    // The height is the width divided by the aspect ratio, rounded: 500 / 1.3191 is about 379.03,
    // so 379.
    EXPECT_EQ(std::round(c.points.width / BoxSize::aspectRatio), c.points.height) << c.raw;
    EXPECT_EQ(c.size, BoxSize::fromRawValue(c.raw));
  }
  EXPECT_DOUBLE_EQ(1.3191489361702127, BoxSize::aspectRatio);
  // Raw values must match exactly, with no folding of case and no trimming of spaces.
  for (const char* bad : {"Small", "SMALL", "", "small ", "huge"}) EXPECT_FALSE(BoxSize::fromRawValue(bad)) << bad;
}

TEST(BoxWindowGeometry, Constants) {
  EXPECT_DOUBLE_EQ(0.8064516129032258, BoxWindowGeometry::chromeScale);
  EXPECT_EQ(13.64, BoxWindowGeometry::rim);
  // The radii and the rim belong together: 16.12 + 13.64 = 29.76.
  EXPECT_EQ(29.76, BoxWindowGeometry::outerRadius);
  EXPECT_EQ(16.12, BoxWindowGeometry::innerRadius);
  EXPECT_EQ((Size{96, 17.36}), BoxWindowGeometry::controlSize);
  EXPECT_EQ(13.64, BoxWindowGeometry::controlOverlap);
  EXPECT_EQ((Size{344, 164}), BoxWindowGeometry::minimumBodySize);
  for (auto c : BoxSize::allCases) EXPECT_EQ(10, BoxWindowGeometry::headroom(c));
}

TEST(BoxWindowGeometry, ControlsSitAtTheTopLeftInWholePoints) {
  // The expected origin is 24 right of the frame's left edge and 11 below its top, then rounded.
  // In the first row 100.4 + 24 gives 124, and 200 + 379 - 11 gives 568.
  const std::pair<Rect, Rect> cases[] = {
      {Rect(100.4, 200, 500, 379), Rect(124, 568, 78, 14)},
      {Rect(100.5, 200.5, 500, 379), Rect(125, 569, 78, 14)},  // halves round up
      {Rect(-100.5, -500.5, 300, 0), Rect(-77, -512, 78, 14)},  // and away from zero
      {Rect(0, 0, 0, 0), Rect(24, -11, 78, 14)},
  };
  for (auto [frame, expected] : cases) EXPECT_EQ(expected, BoxWindowGeometry::controls(frame)) << frame;
}

TEST(BoxWindowGeometry, ConstrainedKeepsTheTopBelowTheScreensTop) {
  const Rect screen(0, 0, 1440, 900);
  struct Case {
    Rect frame;
    Rect expected;
  };
  // The limit for the top is 900 - 10 = 890, so a frame 470 high moves down to y = 420. Only y
  // changes: a frame that is too tall keeps its size and runs off the bottom, at 890 - 1000 =
  // -110.
  const Case cases[] = {
      {Rect(100, 100, 620, 470), Rect(100, 100, 620, 470)},  // low enough
      {Rect(100, 420, 620, 470), Rect(100, 420, 620, 470)},  // top exactly at 890
      {Rect(100, 600, 620, 470), Rect(100, 420, 620, 470)},  // pokes above
      {Rect(-50, 2000, 620, 470), Rect(-50, 420, 620, 470)},
      {Rect(0, 0, 500, 1000), Rect(0, -110, 500, 1000)},  // taller than the screen
  };
  for (const Case& c : cases) EXPECT_EQ(c.expected, BoxWindowGeometry::constrained(c.frame, screen)) << c.frame;
  // The screen's own origin counts: its top is 1300, the limit 1290, and 1290 - 200 gives 1090.
  EXPECT_EQ(Rect(5, 1090, 300, 200), BoxWindowGeometry::constrained(Rect(5, 1500, 300, 200), Rect(-200, 900, 1000, 400)));
}

TEST(BoxWindowGeometry, EnlargedIsTheScreenLessItsHeadroom) {
  // Only the height shrinks, by 10. In the third row 10.5 - 10 would leave 0.5, which is raised to
  // 1.
  const std::pair<Rect, Rect> cases[] = {
      {Rect(0, 0, 1440, 900), Rect(0, 0, 1440, 890)},
      {Rect(-1920, 100, 1920, 1080), Rect(-1920, 100, 1920, 1070)},
      {Rect(0, 0, 800, 10.5), Rect(0, 0, 800, 1)},  // never less than 1 tall
      {Rect(0, 0, 800, 5), Rect(0, 0, 800, 1)},
  };
  for (auto [screen, expected] : cases) EXPECT_EQ(expected, BoxWindowGeometry::enlarged(screen)) << screen;
}

}  // namespace
}  // namespace stowpad
