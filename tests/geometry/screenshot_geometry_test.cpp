/*
 * Checks three operations on a selection rectangle in a view whose y axis points up: moving it,
 * dragging its sides, and converting it to image pixels counted from the top. Moving keeps the
 * size and limits the origin, while resizing limits the dragged sides and keeps the others in
 * place. The conversion answers with the null rectangle when input is unusable or nothing overlaps
 * the image.
 */
#include "stowpad/geometry/screenshot_geometry.hpp"

#include <gtest/gtest.h>

#include <limits>

#include "geometry_printing.hpp"

namespace stowpad {
namespace {

namespace SG = ScreenshotGeometry;
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

TEST(ScreenshotGeometry, MovedStaysInsideTheBounds) {
  const Rect bounds(0, 0, 800, 600);
  struct Case {
    Rect rect;
    Vector delta;
    Rect expected;
  };
  // The largest origin is the bounds' end less the size: 800 − 200 = 600 and 600 − 100 = 500. For
  // a width of 900 that would be −100, so the lower limit of 0 has to win. The axes are
  // independent: in the last row x is pinned to 0 while y still moves from 10 to 15.
  const Case cases[] = {
      {Rect(100, 100, 200, 100), {50, -20}, Rect(150, 80, 200, 100)},
      {Rect(100, 100, 200, 100), {1000, 1000}, Rect(600, 500, 200, 100)},
      {Rect(100, 100, 200, 100), {-1000, -1000}, Rect(0, 0, 200, 100)},
      {Rect(10, 10, 900, 700), {5, 5}, Rect(0, 0, 900, 700)},  // larger than the bounds: pinned to min
      {Rect(10, 10, 900, 50), {-50, 5}, Rect(0, 15, 900, 50)},
  };
  for (const Case& c : cases) EXPECT_EQ(c.expected, SG::moved(c.rect, c.delta, bounds)) << c.rect;
}

TEST(ScreenshotGeometry, ResizedBySideBits) {
  const Rect bounds(0, 0, 800, 600);
  const Rect rect(100, 100, 200, 100);  // maxX 300, maxY 200
  struct Case {
    const char* name;
    Vector delta;
    // A plain integer and not an enum, so a caller can pass no bits, all four (15) or bits without
    // a meaning (16).
    std::int64_t edges;
    Rect expected;
  };
  // The opposite side stays put: dragging minX far right ends at 300 − 16 = 284, and dragging maxY
  // far up ends at 600, a height of 500. With all bits set both sides of each axis move by 10, so
  // the size is unchanged.
  const Case cases[] = {
      {"minX side far right leaves 16", {1000, 0}, SG::minXEdge, Rect(284, 100, 16, 100)},
      {"minX side far left stops at bounds", {-1000, 0}, SG::minXEdge, Rect(0, 100, 300, 100)},
      {"maxX side", {50, 0}, SG::maxXEdge, Rect(100, 100, 250, 100)},
      {"maxX side far left", {-1000, 0}, SG::maxXEdge, Rect(100, 100, 16, 100)},
      {"maxX side far right", {1000, 0}, SG::maxXEdge, Rect(100, 100, 700, 100)},
      {"minY side", {0, 30}, SG::minYEdge, Rect(100, 130, 200, 70)},
      {"maxY side far up", {0, 1000}, SG::maxYEdge, Rect(100, 100, 200, 500)},
      {"maxY side far down", {0, -1000}, SG::maxYEdge, Rect(100, 100, 200, 16)},
      {"all sides", {10, 10}, 15, Rect(110, 110, 200, 100)},
      {"no bits", {10, 10}, 0, rect},
      {"other bits ignored", {10, 10}, 16, rect},
  };
  for (const Case& c : cases) EXPECT_EQ(c.expected, SG::resized(rect, c.delta, c.edges, bounds)) << c.name;
  // A rectangle already narrower than 16 keeps its width.
  EXPECT_EQ(Rect(100, 100, 10, 5), SG::resized(Rect(100, 100, 10, 5), {1000, 1000}, SG::minXEdge | SG::minYEdge, bounds));
}

TEST(ScreenshotGeometry, PixelsFlipAndRoundOutwards) {
  struct Case {
    const char* name;
    Rect rect;
    Size view;
    Size pixels;
    Rect expected;
  };
  // Compared with ==, so two null rectangles have to be equal.
  const Rect null = Rect::null();
  // At twice the size, y 200 to 250 in a view 300 high becomes (300 − 250) × 2 = 100 with a height
  // of 100. Rounding outwards turns x 10.3 to 20.3 into 10 to 21, and the flipped y 289.8 to 299.8
  // into 289 to 300. A negative size is standardised first, so the last row matches the flip row.
  // In the overflow row finite input scales to infinity, which must give null too.
  const Case cases[] = {
      {"full view at twice the size", Rect(0, 0, 400, 300), {400, 300}, {800, 600}, Rect(0, 0, 800, 600)},
      {"flips y", Rect(10, 200, 100, 50), {400, 300}, {800, 600}, Rect(20, 100, 200, 100)},
      {"rounds outwards", Rect(10.3, 0.2, 10, 10), {400, 300}, {400, 300}, Rect(10, 289, 11, 11)},
      {"clipped to the image", Rect(-50, -50, 100, 100), {400, 300}, {800, 600}, Rect(0, 500, 100, 100)},
      {"outside the view", Rect(500, 500, 10, 10), {400, 300}, {800, 600}, null},
      {"zero view width", Rect(0, 0, 10, 10), {0, 300}, {800, 600}, null},
      {"negative view height", Rect(0, 0, 10, 10), {400, -300}, {800, 600}, null},
      {"NaN view", Rect(0, 0, 10, 10), {kNaN, 300}, {800, 600}, null},
      {"infinite view", Rect(0, 0, 10, 10), {kInf, 300}, {800, 600}, null},
      {"NaN pixels", Rect(0, 0, 10, 10), {400, 300}, {kNaN, 600}, null},
      {"negative pixels", Rect(0, 0, 10, 10), {400, 300}, {-800, 600}, null},
      {"null rect", null, {400, 300}, {800, 600}, null},
      {"infinite rect", Rect(0, 0, kInf, 10), {400, 300}, {800, 600}, null},
      {"overflowing rect", Rect(-1e308, 0, 1e308, 10), {1e-10, 300}, {800, 600}, null},
      {"negative size", Rect(110, 250, -100, -50), {400, 300}, {800, 600}, Rect(20, 100, 200, 100)},
  };
  for (const Case& c : cases) EXPECT_EQ(c.expected, SG::pixels(c.rect, c.view, c.pixels)) << c.name;
}

}  // namespace
}  // namespace stowpad
