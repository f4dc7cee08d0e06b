/*
 * Checks the rules that separate a click from a drag, decide when a card may show hover, test a
 * point against a card, and recognize a double click on blank space. The gesture and hover objects
 * keep state between calls, so the tests feed them events in time order; the hit test depends on
 * its arguments alone. Many rows sit on or just beside a limit and so record whether the limit
 * itself counts. Non-finite values go into each of the four and must lead to a negative answer.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>
#include <string>

#include "stowpad/motion/blank_double_click_gesture.hpp"
#include "stowpad/motion/card_hit_area.hpp"
#include "stowpad/motion/card_hover_readiness.hpp"
#include "stowpad/motion/card_pointer_gesture.hpp"

namespace stowpad {
namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// The parse result is dereferenced unchecked, so the literal has to stay a well-formed UUID.
const Uuid kCard = *Uuid::parse("6F9619FF-8B86-D011-B42D-00C04FC964FF");

// Only the straight-line distance from the press at (10, 10) counts: 4.9 points is a click, while
// (13, 14) is 3 by 4 away, exactly 5, and already a drag. No move() is sent, so end() has to
// measure the distance itself.
TEST(CardPointerGesture, ClickOrDragByDistanceFromThePress) {
  using Result = CardPointerGesture::Result;
  struct Case {
    Point release;
    bool dragged;
  };
  const Case cases[] = {{{10, 10}, false}, {{14.9, 10}, false}, {{10, 5.1}, false},
                        {{13, 14}, true} /* exactly 5 */, {{15, 10}, true}, {{-100, 10}, true}};
  for (const Case& c : cases) {
    CardPointerGesture g;
    g.begin(kCard, {10, 10});
    EXPECT_EQ(kCard, g.target());
    const Result r = g.end(c.release);
    EXPECT_EQ(c.dragged ? Result::drag(kCard) : Result::click(kCard), r) << c.release.x << ", " << c.release.y;
    // end() drops the target and the drag state but keeps the origin, so the place of the press
    // can still be read.
    EXPECT_FALSE(g.target());
    EXPECT_FALSE(g.isDragging());
    EXPECT_EQ((Point{10, 10}), g.origin());
  }
}

TEST(CardPointerGesture, ADragStaysADragAndNeedsATarget) {
  using Result = CardPointerGesture::Result;
  CardPointerGesture g;
  g.begin(kCard, {0, 0});
  EXPECT_FALSE(g.move({3, 0}));
  // Six points pass the limit of 5 and fix the gesture as a drag; judged by the last distance
  // alone, the return below would be a click.
  EXPECT_TRUE(g.move({0, 6}));
  EXPECT_TRUE(g.move({0, 0}));  // back where it started: still a drag
  EXPECT_EQ(Result::drag(kCard), g.end({0, 0}));

  g.begin(std::nullopt, {0, 0});
  EXPECT_FALSE(g.move({50, 50}));
  EXPECT_FALSE(g.isDragging());
  EXPECT_EQ(Result::none(), g.end({50, 50}));

  g.begin(kCard, {0, 0});
  g.move({20, 0});
  // The drag is already under way at 20 points, so without the cancel this release would report
  // it.
  g.cancel();
  EXPECT_EQ(Result::none(), g.end({20, 0}));

  // A press at a point that is not finite starts nothing.
  g.begin(kCard, {kNaN, 0});
  EXPECT_FALSE(g.target());
  EXPECT_EQ(Result::none(), g.end({0, 0}));

  // Results compare by case and id.
  const Uuid other = *Uuid::parse("00000000-0000-0000-0000-000000000001");
  EXPECT_NE(Result::click(kCard), Result::click(other));
  EXPECT_NE(Result::click(kCard), Result::drag(kCard));
  EXPECT_EQ(Result::click(other), Result::click(other));
}

// The wait runs from an anchor sample and ends after 0.25 s spent within 1.5 points of it. In
// "rests", 1.25 − 1.0 is just enough, and (1.5, 0) on the limit keeps the card ready. In
// "wanders", the step to 1.6 moves the anchor at 1.1, so 1.3 is too early and 1.36 is enough.
TEST(CardHoverReadiness, BecomesReadyAfterAQuarterSecondAtRest) {
  struct Sample {
    Point p;
    Vector v;
    double w;
    double t;
    bool ready;
  };
  struct Scenario {
    const char* name;
    std::vector<Sample> samples;
  };
  const Vector still{};
  // A sample that comes after a long gap or goes back in time starts the new wait itself: with the
  // gap ending at 1.13, 1.39 is 0.26 s later. A fast, spinning or non-finite sample does not:
  // after speed 16.1 at 1.2, the wait runs from 1.3 to 1.56. The velocity (12, 9) has length 15
  // and does not interrupt it.
  const Scenario scenarios[] = {
      {"rests", {{{0, 0}, still, 0, 1.0, false}, {{1, 1}, still, 0, 1.1, false}, {{0.5, 1.4}, still, 0, 1.2, false},
                 {{0, 0}, still, 0, 1.25, true}, {{1.5, 0}, still, 0, 1.3, true}}},
      {"wanders beyond 1.5 points", {{{0, 0}, still, 0, 1.0, false}, {{1.6, 0}, still, 0, 1.1, false},
                                     {{1.6, 0}, still, 0, 1.2, false}, {{1.6, 0}, still, 0, 1.3, false},
                                     {{1.6, 0}, still, 0, 1.36, true}}},
      {"a gap over 0.12 s restarts", {{{0, 0}, still, 0, 1.0, false}, {{0, 0}, still, 0, 1.13, false},
                                      {{0, 0}, still, 0, 1.23, false}, {{0, 0}, still, 0, 1.33, false},
                                      {{0, 0}, still, 0, 1.39, true}}},
      {"going back in time restarts", {{{0, 0}, still, 0, 1.0, false}, {{0, 0}, still, 0, 0.9, false},
                                       {{0, 0}, still, 0, 1.0, false}, {{0, 0}, still, 0, 1.1, false},
                                       {{0, 0}, still, 0, 1.16, true}}},
      {"a fast card clears", {{{0, 0}, still, 0, 1.0, false}, {{0, 0}, still, 0, 1.1, false},
                              {{0, 0}, {16.1, 0}, 0, 1.2, false}, {{0, 0}, still, 0, 1.3, false},
                              {{0, 0}, {12, 9} /* 15 */, 0, 1.4, false}, {{0, 0}, still, 0, 1.5, false},
                              {{0, 0}, still, 0, 1.56, true}}},
      {"a spinning card clears", {{{0, 0}, still, 0, 1.0, false}, {{0, 0}, still, -0.19, 1.1, false},
                                  {{0, 0}, still, 0.18, 1.2, false}, {{0, 0}, still, 0, 1.3, false},
                                  {{0, 0}, still, 0, 1.4, false}, {{0, 0}, still, 0, 1.46, true}}},
      {"non-finite values clear", {{{0, 0}, still, 0, 1.0, false}, {{kNaN, 0}, still, 0, 1.1, false},
                                   {{0, 0}, {kNaN, 0}, 0, 1.15, false}, {{0, 0}, still, kNaN, 1.2, false},
                                   {{0, 0}, still, 0, kInf, false}, {{0, 0}, still, 0, 1.3, false},
                                   {{0, 0}, still, 0, 1.4, false}, {{0, 0}, still, 0, 1.5, false},
                                   {{0, 0}, still, 0, 1.56, true}}},
  };
  for (const Scenario& s : scenarios) {
    CardHoverReadiness hover;
    int i = 0;
    for (const Sample& x : s.samples) {
      hover.sample(x.p, x.v, x.w, x.t);
      EXPECT_EQ(x.ready, hover.isReady()) << s.name << ", sample " << i++;
      // Both may be empty after a clearing sample, but a stored NaN would spoil later comparisons,
      // so kept values must be finite.
      EXPECT_TRUE(!hover.previousTime() || std::isfinite(*hover.previousTime()));
      EXPECT_TRUE(!hover.anchor() || hover.anchor()->isFinite());
    }
  }
}

TEST(CardHoverReadiness, AllowsHoverOnlyWhenReadyAndCalm) {
  CardHoverReadiness hover;
  EXPECT_FALSE(hover.allowsHover({}, 0));
  // Four samples are the fewest that work: a step over 0.12 s would restart the wait of 0.25 s.
  hover.sample({0, 0}, {}, 0, 1);
  hover.sample({0, 0}, {}, 0, 1.1);
  hover.sample({0, 0}, {}, 0, 1.2);
  hover.sample({0, 0}, {}, 0, 1.3);
  ASSERT_TRUE(hover.isReady());
  // Being ready is not enough: the speed and spin passed in are judged again. Both limits are
  // still calm, and spin counts by size, not sign.
  EXPECT_TRUE(hover.allowsHover({16, 0}, 0.18));
  EXPECT_TRUE(hover.allowsHover({0, 0}, -0.18));
  EXPECT_FALSE(hover.allowsHover({16.01, 0}, 0));
  EXPECT_FALSE(hover.allowsHover({0, 0}, 0.181));
  EXPECT_FALSE(hover.allowsHover({kNaN, 0}, 0));
  EXPECT_FALSE(hover.allowsHover({0, 0}, kNaN));
}

// The offset from the center is measured along the card's own rotated axes. The 20 wide card still
// reaches 16 to each side, and scale 0.5 cuts the reach of a 200 wide one to 50, edge included. At
// π/4, (60, 60) lies 84.9 along the long axis, inside 100, but (−60, 60) lies 84.9 across it,
// outside 50.
TEST(CardHitArea, RotatedScaledCardsWithAMinimumTarget) {
  struct Case {
    const char* name;
    Point point;
    Size size;
    double angle;
    double scale;
    bool hit;
  };
  const double halfPi = std::numbers::pi / 2;
  const Case cases[] = {
      {"20 × 20 keeps a 32 target", {15, 0}, {20, 20}, 0, 1, true},
      {"just past the 32 target", {16.01, 0}, {20, 20}, 0, 1, false},
      {"on the edge", {100, 50}, {200, 100}, 0, 1, true},
      {"unrotated, 90 above", {0, 90}, {200, 100}, 0, 1, false},
      {"rotated π/2, 90 above", {0, 90}, {200, 100}, halfPi, 1, true},
      {"rotated π/2, 90 right", {90, 0}, {200, 100}, halfPi, 1, false},
      {"rotated π/4, across the axis", {-60, 60}, {200, 100}, std::numbers::pi / 4, 1, false},
      {"rotated π/4 along the axis", {60, 60}, {200, 20}, std::numbers::pi / 4, 1, true},
      {"scaled down", {80, 0}, {200, 100}, 0, 0.5, false},
      {"scaled down, inside", {50, 0}, {200, 100}, 0, 0.5, true},
      {"NaN point", {kNaN, 0}, {200, 100}, 0, 1, false},
      {"NaN angle", {0, 0}, {200, 100}, kNaN, 1, false},
  };
  for (const Case& c : cases) {
    const Point center{1000, -500};
    const Point p{center.x + c.point.x, center.y + c.point.y};
    EXPECT_EQ(c.hit, CardHitArea::contains(p, center, c.size, c.angle, c.scale)) << c.name;
  }
}

// Success needs two clean clicks on blank space, the second pressed with count 2, and is reported
// by the second release. A count of 2 proves nothing alone: a click on a card in between makes the
// first one forgotten.
TEST(BlankDoubleClickGesture, Scenarios) {
  // Each step is a press (clickCount ≥ 1), a drag (count 0) or a release (count −1).
  struct Step {
    int kind;  // 1, 2: press with that click count; 0: move; -1: release
    Point p;
    double t;
    bool empty;
    bool result;  // for releases
  };
  struct Scenario {
    const char* name;
    std::vector<Step> steps;
  };
  const double interval = 0.5;
  // In "slow release" the first press is held for 0.6 s, over the interval of 0.5, so no first
  // click is kept for the next one to complete. In "too late" the second press comes 0.45 s after
  // the first release, but the releases are 0.55 s apart, and that fails. For distance, (14, 13)
  // is exactly 5 away and fails, while (13, 13) is 4.2 away and passes.
  const Scenario scenarios[] = {
      {"double click", {{1, {10, 10}, 1.0, true, false}, {-1, {11, 10}, 1.1, true, false},
                        {2, {12, 11}, 1.3, true, false}, {-1, {12, 12}, 1.4, true, true}}},
      {"second press counted as 1 starts afresh", {{1, {10, 10}, 1.0, true, false}, {-1, {10, 10}, 1.1, true, false},
                                                   {1, {10, 10}, 1.3, true, false}, {-1, {10, 10}, 1.4, true, false},
                                                   {2, {10, 10}, 1.5, true, false}, {-1, {10, 10}, 1.6, true, true}}},
      {"click on a card in between", {{1, {10, 10}, 1.0, true, false}, {-1, {10, 10}, 1.1, true, false},
                                      {1, {10, 10}, 1.2, false, false}, {-1, {10, 10}, 1.25, false, false},
                                      {2, {10, 10}, 1.3, true, false}, {-1, {10, 10}, 1.4, true, false}}},
      {"second click too far from the first", {{1, {10, 10}, 1.0, true, false}, {-1, {10, 10}, 1.1, true, false},
                                                {2, {14, 13}, 1.3, true, false}, {-1, {14, 13}, 1.4, true, false}}},
      {"release moved 5 from its press", {{1, {10, 10}, 1.0, true, false}, {-1, {10, 10}, 1.1, true, false},
                                           {2, {10, 10}, 1.3, true, false}, {-1, {10, 15}, 1.4, true, false}}},
      {"dragged beyond the threshold", {{1, {10, 10}, 1.0, true, false}, {-1, {10, 10}, 1.1, true, false},
                                        {2, {10, 10}, 1.3, true, false}, {0, {20, 10}, 0, true, false},
                                        {0, {10, 10}, 0, true, false}, {-1, {10, 10}, 1.4, true, false}}},
      {"small drag is fine", {{1, {10, 10}, 1.0, true, false}, {-1, {10, 10}, 1.1, true, false},
                              {2, {10, 10}, 1.3, true, false}, {0, {13, 13}, 0, true, false},
                              {-1, {10, 10}, 1.4, true, true}}},
      {"slow release", {{1, {10, 10}, 1.0, true, false}, {-1, {10, 10}, 1.6, true, false},
                        {2, {10, 10}, 1.7, true, false}, {-1, {10, 10}, 1.8, true, false}}},
      {"second click too late after the first", {{1, {10, 10}, 1.0, true, false}, {-1, {10, 10}, 1.1, true, false},
                                                  {2, {10, 10}, 1.55, true, false}, {-1, {10, 10}, 1.65, true, false}}},
      {"released on a card", {{1, {10, 10}, 1.0, true, false}, {-1, {10, 10}, 1.1, true, false},
                              {2, {10, 10}, 1.3, true, false}, {-1, {10, 10}, 1.4, false, false}}},
      {"a lone count-2 press", {{2, {10, 10}, 1.0, true, false}, {-1, {10, 10}, 1.1, true, false}}},
      {"non-finite press", {{1, {10, 10}, 1.0, true, false}, {-1, {10, 10}, 1.1, true, false},
                            {2, {kNaN, 10}, 1.3, true, false}, {-1, {10, 10}, 1.4, true, false}}},
      {"non-finite release", {{1, {10, 10}, 1.0, true, false}, {-1, {10, 10}, 1.1, true, false},
                              {2, {10, 10}, 1.3, true, false}, {-1, {10, 10}, kInf, true, false}}},
      {"non-finite drag", {{1, {10, 10}, 1.0, true, false}, {-1, {10, 10}, 1.1, true, false},
                           {2, {10, 10}, 1.3, true, false}, {0, {kNaN, kNaN}, 0, true, false},
                           {-1, {10, 10}, 1.4, true, false}}},
  };
  for (const Scenario& s : scenarios) {
    BlankDoubleClickGesture g;
    int i = 0;
    for (const Step& step : s.steps) {
      SCOPED_TRACE(testing::Message() << s.name << ", step " << i++);
      if (step.kind > 0) {
        g.begin(step.p, step.t, step.kind, step.empty);
      } else if (step.kind == 0) {
        g.move(step.p);
      } else {
        // The interval goes to end() and not to begin(), so the length of a click and its gap from
        // the previous one are judged at release.
        EXPECT_EQ(step.result, g.end(step.p, step.t, step.empty, interval));
      }
    }
    // Each scenario ends with a release, which must use up the press whether or not it succeeded.
    EXPECT_FALSE(g.pending()) << s.name;
  }
}

TEST(BlankDoubleClickGesture, RemembersACleanFirstClickUntilCancelled) {
  BlankDoubleClickGesture g;
  g.begin({10, 10}, 1, 1, true);
  ASSERT_TRUE(g.pending());
  EXPECT_EQ((BlankDoubleClickGesture::Click{{10, 10}, 1, 1, false}), *g.pending());
  EXPECT_FALSE(g.end({11, 11}, 1.1, true, 0.5));
  ASSERT_TRUE(g.previous());
  // The remembered click holds the point and time of the release, (11, 11) at 1.1, not those of
  // the press.
  EXPECT_EQ((BlankDoubleClickGesture::Click{{11, 11}, 1.1, 1, false}), *g.previous());
  // Were the remembered click to survive this, a later count-2 click could still complete a double
  // click with it.
  g.cancel();
  EXPECT_FALSE(g.previous());
  EXPECT_FALSE(g.pending());
}

}  // namespace
}  // namespace stowpad
