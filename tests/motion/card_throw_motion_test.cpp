#include "stowpad/motion/card_throw_motion.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace stowpad {
namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// Drags a card along `direction` (a unit vector) at `speed` for `samples`
// samples at 60 Hz, starting at t0; returns the last sample time.
double drag(CardThrowMotion& motion, Vector direction, double speed, int samples, double t0 = 3) {
  double t = t0;
  for (int k = 0; k < samples; ++k) {
    t = t0 + k / 60.0;
    motion.sample({100 + direction.dx * speed * (t - t0), 50 + direction.dy * speed * (t - t0)}, t);
  }
  return t;
}

// A scripted throw: 600 points per second to the right at 60 Hz.
TEST(CardThrowMotion, ScriptedThrowAt600PointsPerSecond) {
  CardThrowMotion motion;
  const double t = drag(motion, {1, 0}, 600, 60);
  EXPECT_NEAR(600, motion.filtered().dx, 1e-6);
  EXPECT_NEAR(0, motion.filtered().dy, 1e-9);
  EXPECT_EQ(t, motion.lastMovement());

  struct Case {
    const char* name;
    double after;  // seconds after the last sample
    double speed;
  };
  const Case cases[] = {
      {"released at once", 0, 0.85 * 600},
      {"released 0.05 s later", 0.05, 0.85 * 600 * std::exp(-0.05 / 0.035)},
      {"released just over 0.1 s after the last movement", 0.1 + 1e-9, 0},
      {"released just under 0.1 s after", 0.1 - 1e-9, 0.85 * 600 * std::exp(-(0.1 - 1e-9) / 0.035)},
      {"released before the last sample", -0.001, 0},
  };
  for (const Case& c : cases) {
    const Vector v = motion.velocity(t + c.after);
    EXPECT_NEAR(c.speed, v.dx, 1e-6 * std::max(1.0, c.speed)) << c.name;
    EXPECT_EQ(0, v.dy) << c.name;
  }
  EXPECT_EQ(Vector{}, motion.velocity(kNaN));
}

TEST(CardThrowMotion, FilterFollowsTheFirstStepsExactly) {
  CardThrowMotion motion;
  motion.sample({0, 0}, 1);
  EXPECT_EQ(Vector{}, motion.filtered());
  motion.sample({10, -5}, 1.02);
  const double a = 1 - std::exp(-0.02 / 0.035);
  EXPECT_NEAR(500 * a, motion.filtered().dx, 1e-9);
  EXPECT_NEAR(-250 * a, motion.filtered().dy, 1e-9);
  // A repeated time changes nothing but the position.
  motion.sample({12, -5}, 1.02);
  EXPECT_NEAR(500 * a, motion.filtered().dx, 1e-9);
  EXPECT_EQ((Point{12, -5}), motion.position());
  // A step below 0.25 points filters but is not a movement.
  motion.sample({12.2, -5}, 1.03);
  EXPECT_EQ(1.02, motion.lastMovement());
}

TEST(CardThrowMotion, SpeedIsCutBelow18AndCappedAt1000) {
  struct Case {
    double computedSpeed;  // 0.85 × the filtered speed
    double expected;
  };
  const Case cases[] = {{17, 0}, {18.5, 18.5}, {700, 700}, {1000, 1000}, {2000, 1000}};
  const Vector direction{0.6, -0.8};
  for (const Case& c : cases) {
    CardThrowMotion motion;
    const double t = drag(motion, direction, c.computedSpeed / 0.85, 120);
    const Vector v = motion.velocity(t);
    EXPECT_NEAR(c.expected, v.length(), 1e-6) << "speed " << c.computedSpeed;
    if (c.expected > 0) {
      EXPECT_NEAR(direction.dx, v.dx / v.length(), 1e-9);
      EXPECT_NEAR(direction.dy, v.dy / v.length(), 1e-9);
    }
  }
}

TEST(CardThrowMotion, GapsAndBadInputReset) {
  CardThrowMotion motion;
  double t = drag(motion, {1, 0}, 600, 30);
  motion.sample({500, 50}, t + 0.16);  // a pause longer than 0.15 s
  EXPECT_EQ(Vector{}, motion.filtered());
  EXPECT_FALSE(motion.lastMovement());
  EXPECT_EQ(Vector{}, motion.velocity(t + 0.16));
  EXPECT_EQ((Point{500, 50}), motion.position());

  t = drag(motion, {1, 0}, 600, 30, 10);
  motion.sample({0, 0}, t - 1);  // back in time
  EXPECT_EQ(Vector{}, motion.filtered());
  EXPECT_FALSE(motion.lastMovement());

  for (Point p : {Point{kNaN, 0}, Point{0, kInf}}) {
    t = drag(motion, {1, 0}, 600, 30, 20);
    motion.sample(p, t + 0.01);
    EXPECT_FALSE(motion.position());
    EXPECT_FALSE(motion.timestamp());
    EXPECT_FALSE(motion.lastMovement());
    EXPECT_EQ(Vector{}, motion.filtered());
  }
  t = drag(motion, {1, 0}, 600, 30, 30);
  motion.sample({1, 1}, kNaN);
  EXPECT_FALSE(motion.timestamp());

  // An enormous step in a tiny time overflows; nothing infinite is kept.
  motion.reset();
  motion.sample({-1e308, 0}, 40);
  motion.sample({1e308, 0}, 40 + 1e-10);
  EXPECT_TRUE(motion.filtered().isFinite());
  EXPECT_TRUE(motion.velocity(40 + 1e-10).isFinite());
}

}  // namespace
}  // namespace stowpad
