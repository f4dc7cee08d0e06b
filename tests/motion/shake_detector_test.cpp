#include "stowpad/motion/shake_detector.hpp"

#include <gtest/gtest.h>

#include <limits>
#include <vector>

namespace stowpad {
namespace {

struct Feed {
  double x;
  double time;
};

// Feeds the steps and returns the indexes of those that gave a shake event.
std::vector<int> run(ShakeDetector& detector, const std::vector<Feed>& feeds) {
  std::vector<int> events;
  for (std::size_t i = 0; i < feeds.size(); ++i) {
    if (detector.update(feeds[i].x, feeds[i].time)) events.push_back(static_cast<int>(i));
  }
  return events;
}

TEST(ShakeDetector, CountsReversalsAfterEnoughTravel) {
  ShakeDetector d;
  // Strokes of 50 ≥ 45: reversals at the third, fourth and fifth step.
  const auto events = run(d, {{0, 1.0}, {50, 1.1}, {0, 1.2}, {50, 1.3}, {0, 1.4}});
  EXPECT_TRUE(events.empty());
  EXPECT_EQ(3, d.turns());
  EXPECT_EQ(50, d.travel());
  EXPECT_EQ(1.4, d.lastTurn());
  EXPECT_EQ(1.4, d.lastMovement());
  EXPECT_EQ(1.4 + 0.42, d.shakingUntil());
  EXPECT_EQ(-1, d.direction());
  EXPECT_TRUE(d.isShaking(1.81));
  EXPECT_FALSE(d.isShaking(1.83));
  // The fourth counted reversal with 45 of travel gives the event; then a cooldown.
  EXPECT_TRUE(d.update(50, 1.5));
  EXPECT_EQ(0, d.turns());
  EXPECT_EQ(0, d.travel());
  EXPECT_EQ(1.5 + 1.5, d.cooldown());
  EXPECT_EQ(1.5 + 0.42, d.shakingUntil());
}

TEST(ShakeDetector, ShakesFromTheSecondCountedReversal) {
  ShakeDetector d;
  run(d, {{0, 1.0}, {50, 1.1}, {0, 1.2}});
  EXPECT_EQ(1, d.turns());
  EXPECT_FALSE(d.isShaking(1.2));
  d.update(50, 1.3);
  EXPECT_TRUE(d.isShaking(1.3));
}

TEST(ShakeDetector, IgnoresShortStrokesJitterAndQuickBounces) {
  {
    ShakeDetector d;  // strokes of 40 never count
    run(d, {{0, 1.0}, {40, 1.1}, {0, 1.2}, {40, 1.3}, {0, 1.4}});
    EXPECT_EQ(0, d.turns());
  }
  {
    ShakeDetector d;  // steps of 0.5 are jitter: no direction, no travel
    run(d, {{0, 1.0}, {0.5, 1.1}, {1.0, 1.2}, {0.5, 1.3}});
    EXPECT_EQ(0, d.direction());
    EXPECT_EQ(0, d.travel());
    EXPECT_EQ(0.5, d.previous());
  }
  {
    ShakeDetector d;  // a reversal 0.05 s after the last counted one does not count
    run(d, {{0, 1.0}, {50, 1.1}, {0, 1.2}, {50, 1.25}});
    EXPECT_EQ(1, d.turns());
    EXPECT_EQ(50, d.travel());
  }
}

TEST(ShakeDetector, APauseStartsANewSeries) {
  ShakeDetector d;
  run(d, {{0, 1.0}, {50, 1.1}, {0, 1.2}, {50, 1.3}});
  EXPECT_EQ(2, d.turns());
  d.update(0, 2.01);  // 0.71 s after the last step
  EXPECT_EQ(0, d.turns());
  EXPECT_EQ(-1, d.direction());
  EXPECT_EQ(50, d.travel());
  EXPECT_EQ(2.01, d.lastMovement());
}

TEST(ShakeDetector, CooldownHoldsBackTheNextEvent) {
  ShakeDetector d;
  std::vector<Feed> feeds;
  for (int k = 0; k <= 40; ++k) feeds.push_back({k % 2 == 0 ? 0.0 : 60.0, 5 + k * 0.1});
  const auto events = run(d, feeds);
  ASSERT_GE(events.size(), 2u);
  EXPECT_EQ(5, events[0]);  // turns at steps 2, 3, 4, 5
  for (std::size_t i = 1; i < events.size(); ++i) EXPECT_GE(events[i] - events[i - 1], 15) << "event " << i;
}

TEST(ShakeDetector, IgnoresNonFiniteInput) {
  ShakeDetector d;
  run(d, {{0, 1.0}, {50, 1.1}});
  const ShakeDetector before = d;
  constexpr double nan = std::numeric_limits<double>::quiet_NaN();
  constexpr double inf = std::numeric_limits<double>::infinity();
  for (Feed f : {Feed{nan, 1.2}, Feed{inf, 1.2}, Feed{0, nan}, Feed{0, -inf}}) {
    EXPECT_FALSE(d.update(f.x, f.time));
    EXPECT_EQ(before, d);
  }
}

}  // namespace
}  // namespace stowpad
