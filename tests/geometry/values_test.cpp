/*
 * Pins down the arithmetic of Rect, Point and Vector. A rectangle may carry a negative width or
 * height, and the operations tested here read it as the equivalent one with positive size. Null
 * and empty differ: a null rectangle is the result of an impossible intersection or inset, whereas
 * an empty one keeps its position and merely has a zero side.
 */
#include "stowpad/geometry/values.hpp"

#include <gtest/gtest.h>

#include <limits>

#include "geometry_printing.hpp"

namespace stowpad {
namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();

TEST(Rect, MinMidMaxReadTheStandardisedRectangle) {
  struct Case {
    Rect r;
    double minX, midX, maxX, minY, midY, maxY, width, height;
  };
  // Rect(10, 0, -4, 2) spans x from 6 to 10, so its middle is 8 and its width reads as 4.
  const Case cases[] = {
      {Rect(1, 2, 10, 20), 1, 6, 11, 2, 12, 22, 10, 20},
      {Rect(10, 0, -4, 2), 6, 8, 10, 0, 1, 2, 4, 2},
      {Rect(0, 5, 3, -5), 0, 1.5, 3, 0, 2.5, 5, 3, 5},
      {Rect(-2, -2, 0, 0), -2, -2, -2, -2, -2, -2, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.r);
    EXPECT_EQ(c.minX, c.r.minX());
    EXPECT_EQ(c.midX, c.r.midX());
    EXPECT_EQ(c.maxX, c.r.maxX());
    EXPECT_EQ(c.minY, c.r.minY());
    EXPECT_EQ(c.midY, c.r.midY());
    EXPECT_EQ(c.maxY, c.r.maxY());
    EXPECT_EQ(c.width, c.r.width());
    EXPECT_EQ(c.height, c.r.height());
    EXPECT_EQ(Rect(c.minX, c.minY, c.width, c.height), c.r.standardized());
  }
  EXPECT_TRUE(Rect::null().standardized().isNull());
}

TEST(Rect, ContainmentIsHalfOpen) {
  const Rect r(0, 0, 10, 10);
  // The minimum sides belong to the rectangle and the maximum sides do not, so adjoining
  // rectangles never both claim a point on their common side. NaN is outside.
  const std::pair<Point, bool> cases[] = {
      {{0, 0}, true},   {{9.999, 9.999}, true}, {{10, 5}, false}, {{5, 10}, false},
      {{-1e-12, 5}, false}, {{5, 5}, true},    {{std::numeric_limits<double>::quiet_NaN(), 5}, false},
  };
  for (auto [p, inside] : cases) EXPECT_EQ(inside, r.contains(p)) << p;
  // The origin of a negative rectangle is its maximum corner, so (10, 10) is outside while (0, 0)
  // is inside.
  EXPECT_TRUE(Rect(10, 10, -10, -10).contains({0, 0}));
  EXPECT_FALSE(Rect(10, 10, -10, -10).contains({10, 10}));
  // A zero width leaves no x with 3 ≤ x < 3.
  EXPECT_FALSE(Rect(3, 3, 0, 5).contains({3, 4}));
  EXPECT_FALSE(Rect::null().contains({kInf, kInf}));
}

TEST(Rect, UnionAndIntersection) {
  struct Case {
    Rect a, b, united, common;
  };
  const Rect null = Rect::null();
  // Null is neutral for the union and wins every intersection. Touching rectangles share an empty
  // rectangle, not null. A union with null still standardises: (4, 4, -2, -2) becomes (2, 2, 2,
  // 2).
  const Case cases[] = {
      {Rect(0, 0, 10, 10), Rect(5, 5, 10, 10), Rect(0, 0, 15, 15), Rect(5, 5, 5, 5)},
      {Rect(0, 0, 10, 10), Rect(2, 3, 4, 5), Rect(0, 0, 10, 10), Rect(2, 3, 4, 5)},
      {Rect(0, 0, 10, 10), Rect(10, 0, 5, 10), Rect(0, 0, 15, 10), Rect(10, 0, 0, 10)},  // touching
      {Rect(0, 0, 10, 10), Rect(20, 20, 5, 5), Rect(0, 0, 25, 25), null},
      {Rect(10, 10, -10, -10), Rect(5, 5, 10, 10), Rect(0, 0, 15, 15), Rect(5, 5, 5, 5)},
      {Rect(1, 2, 3, 4), null, Rect(1, 2, 3, 4), null},
      {null, Rect(4, 4, -2, -2), Rect(2, 2, 2, 2), null},
      {null, null, null, null},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.a << " and " << c.b);
    // Both orders are checked, since neither operation may depend on which rectangle comes first.
    EXPECT_EQ(c.united, c.a.united(c.b));
    EXPECT_EQ(c.united, c.b.united(c.a));
    EXPECT_EQ(c.common, c.a.intersection(c.b));
    EXPECT_EQ(c.common, c.b.intersection(c.a));
    // Follows null and not area, so rectangles that only touch do intersect.
    EXPECT_EQ(!c.common.isNull(), c.a.intersects(c.b));
  }
}

TEST(Rect, InsetIntegralAndEmptiness) {
  EXPECT_EQ(Rect(2, 3, 6, 4), Rect(0, 0, 10, 10).insetBy(2, 3));
  EXPECT_EQ(Rect(-1, -1, 12, 12), Rect(0, 0, 10, 10).insetBy(-1, -1));
  // An inset of 5 from both sides uses up exactly 10 and leaves an empty rectangle; 5.5 would
  // leave −1, which is null.
  EXPECT_EQ(Rect(5, 5, 0, 0), Rect(0, 0, 10, 10).insetBy(5, 5));
  EXPECT_TRUE(Rect(0, 0, 10, 10).insetBy(5.5, 0).isNull());
  EXPECT_EQ(Rect(3, 1, 4, 8), Rect(10, 10, -10, -10).insetBy(3, 1));
  EXPECT_TRUE(Rect::null().insetBy(-5, -5).isNull());

  // The minimum rounds down and the maximum rounds up: y from −1.5 to −1.25 becomes −2 to −1. An
  // empty rectangle at a fractional position therefore grows to 1 × 1.
  const std::pair<Rect, Rect> integral[] = {
      {Rect(0.5, 0.5, 1, 1), Rect(0, 0, 2, 2)},
      {Rect(-0.5, -1.5, 1, 0.25), Rect(-1, -2, 2, 1)},
      {Rect(1, 2, 3, 4), Rect(1, 2, 3, 4)},
      {Rect(2.5, 0, -1, 1), Rect(1, 0, 2, 1)},
      {Rect(0.2, 0.2, 0, 0), Rect(0, 0, 1, 1)},
  };
  for (auto [r, expected] : integral) EXPECT_EQ(expected, r.integral()) << r;
  EXPECT_TRUE(Rect::null().integral().isNull());

  EXPECT_TRUE(Rect::null().isEmpty());
  EXPECT_TRUE(Rect(1, 1, 0, 5).isEmpty());
  // A width of −1 stands for a real width of 1.
  EXPECT_FALSE(Rect(1, 1, -1, 5).isEmpty());
}

TEST(Values, PointVectorArithmetic) {
  EXPECT_EQ((Vector{3, -4}), (Point{4, 0} - Point{1, 4}));
  EXPECT_EQ((Point{5, 4}), (Point{1, 4} + Vector{4, 0}));
  EXPECT_EQ(5, distance({1, 4}, {4, 0}));
  EXPECT_EQ(5, (Vector{3, -4}).length());
  EXPECT_EQ((Vector{1.5, -2}), (Vector{3, -4} * 0.5));
  // Squaring 1e300 overflows to infinity, although the length itself, about 1.41e300, fits in a
  // double.
  EXPECT_TRUE((Vector{1e300, 1e300}).length() < kInf);
  EXPECT_FALSE((Point{kInf, 0}).isFinite());
}

}  // namespace
}  // namespace stowpad
