/*
 * Feeds PileMotion scripted origins and times and checks both the returned Sample and the state
 * left behind. The motion remembers its last position, time, velocity and two shake detectors
 * between calls, so the order of updates matters and the first one only sets the reference point.
 * An unusable step, such as a long pause, a jump or a non-finite value, gives a default Sample and
 * clears the gesture, which is why isDefault recurs below. The sensitivity given to update takes
 * effect within the bounds that are tested first.
 */
#include "stowpad/motion/pile_motion.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "stowpad/motion/motion_sensitivity.hpp"

namespace stowpad {
namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// The tolerance is relative above 1 and absolute below it: 1e-9 for an expected 0, about 1e-6 for
// an expected 1022, because rounding error grows with the value.
void expectNear(double expected, double actual, const char* what) {
  EXPECT_NEAR(expected, actual, 1e-9 * std::max(1.0, std::abs(expected))) << what;
}

bool isDefault(const PileMotion::Sample& s) { return s == PileMotion::Sample{}; }

TEST(MotionSensitivity, BoundsTheSetting) {
  struct Case {
    double value;
    double expected;
  };
  // Finite values are clamped to the range 0.5 to 1.5, but a non-finite one gives the default:
  // positive infinity becomes 0.7, not 1.5.
  const Case cases[] = {{0.2, 0.5}, {0.5, 0.5}, {1.0, 1.0}, {1.5, 1.5}, {9, 1.5},
                        {kNaN, 0.7}, {kInf, 0.7}, {-kInf, 0.7}, {-3, 0.5}};
  for (const Case& c : cases) EXPECT_EQ(c.expected, MotionSensitivity::bounded(c.value)) << "value " << c.value;
  EXPECT_EQ(0.7, MotionSensitivity::defaultValue);
}

TEST(PileMotion, FirstUpdateOnlyRecordsThePosition) {
  PileMotion motion;
  EXPECT_TRUE(isDefault(motion.update({12345, -678}, 3.5, 1)));
  EXPECT_EQ((Point{12345, -678}), motion.position());
  EXPECT_EQ(3.5, motion.timestamp());
  // A first update leaves nextPack at 0, unlike a discarded step, which moves it to its own time.
  EXPECT_EQ(0, motion.nextPack());
}

// Each row follows a fresh motion through the steps before it; expected values
// come from an independent implementation of the same rules.
TEST(PileMotion, FollowsAScriptedMovement) {
  struct Step {
    Point origin;
    double time;
    Vector delta;
    double agitation;
    bool moved;
    PileMotion::Axis axis;
  };
  using A = PileMotion::Axis;
  // The movement runs along x first and then along y, so the axis has to switch at the fifth row.
  // The last row shifts by only 0.1 in 0.12 s: it no longer counts as moved and the agitation
  // drops below 1, yet the axis stays and the velocity still falls, which gives the large change
  // of 1022.
  const Step steps[] = {
      {{0, 0}, 1.0, {0, 0}, 0, false, A::none},
      {{1, 0}, 1.01, {-6.578196345047636, 0}, 1, true, A::none},
      {{8, 1}, 1.02, {-168.25498374061183, -3.2830333117097426}, 1, true, A::horizontal},
      {{20, 3}, 1.03, {-275.45723185912294, -6.6204377252630664}, 1, true, A::horizontal},
      {{21, 30}, 1.05, {270.0412476647582, -499.61810786402174}, 1, true, A::vertical},
      {{21, 120}, 1.08, {66.635739161286565, -515.5902780362627}, 1, true, A::vertical},
      {{21.1, 120.1}, 1.2, {95.356100753478856, 1022.3788358947912}, 0.81538461538461537, false, A::vertical},
  };
  PileMotion motion;
  int index = 0;
  for (const Step& s : steps) {
    SCOPED_TRACE(testing::Message() << "step " << index++ << " at t=" << s.time);
    const PileMotion::Sample sample = motion.update(s.origin, s.time, 1.0);
    expectNear(s.delta.dx, sample.deltaVelocity.dx, "deltaVelocity.dx");
    expectNear(s.delta.dy, sample.deltaVelocity.dy, "deltaVelocity.dy");
    expectNear(s.agitation, sample.agitation, "agitation");
    EXPECT_EQ(s.moved, sample.moved);
    EXPECT_EQ(s.axis, sample.axis);
    EXPECT_FALSE(sample.shouldPack);
    EXPECT_FALSE(sample.isShaking);
  }
  // Velocity is the running sum of the negated changes.
  expectNear(18.257324365258796, motion.velocity().dx, "velocity.dx");
  // The dy column adds up to about -2.733, so the velocity that remains is +2.733.
  expectNear(2.7330210424660208, motion.velocity().dy, "velocity.dy");
}

TEST(PileMotion, DiscardsJumpsAndPauses) {
  struct Case {
    const char* name;
    Point second;
    double secondTime;
    bool discarded;
  };
  // The time limit of 0.5 s is inclusive. The distance limit grows with the interval: 240 points
  // are too far in 0.01 s, while 2900 still pass in 0.5 s and 3000 do not.
  const Case cases[] = {
      {"same time", {10, 0}, 0, true},
      {"back in time", {10, 0}, -0.1, true},
      {"more than 0.5 s later", {10, 0}, 0.5000001, true},
      {"exactly 0.5 s later", {10, 0}, 0.5, false},
      {"300 points in 0.01 s", {300, 0}, 0.01, true},
      {"240 points in 0.01 s", {0, 240}, 0.01, true},
      {"200 points in 0.01 s", {200, 0}, 0.01, false},
      {"2900 points in 0.5 s", {2900, 0}, 0.5, false},
      {"3000 points in 0.5 s", {3000, 0}, 0.5, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PileMotion motion;
    // Build up some state first so that the reset is visible.
    motion.update({0, 0}, -0.04, 1);
    motion.update({-20, 0}, -0.02, 1);
    motion.update({0, 0}, 0, 1);
    // With a velocity of zero here, the checks for a cleared state below would pass even if
    // nothing had been reset.
    ASSERT_NE(0, motion.velocity().dx);
    const PileMotion::Sample sample = motion.update(c.second, c.secondTime, 1);
    // This works both ways: an accepted step must also return something other than a default
    // Sample.
    EXPECT_EQ(c.discarded, isDefault(sample));
    // Position and time are stored even for a discarded step, so that the next update is measured
    // from the new place and not from before the jump.
    EXPECT_EQ(c.second, motion.position());
    EXPECT_EQ(c.secondTime, motion.timestamp());
    if (c.discarded) {
      // The other fields go back to their empty values, but nextPack becomes the time of the
      // discarded step.
      EXPECT_EQ(c.secondTime, motion.nextPack());
      EXPECT_EQ(Vector{}, motion.velocity());
      EXPECT_EQ(Vector{}, motion.previousRaw());
      EXPECT_EQ(Vector{}, motion.energy());
      EXPECT_EQ(PileMotion::Axis::none, motion.axis());
      EXPECT_EQ(0, motion.activeUntil());
      EXPECT_EQ(ShakeDetector{}, motion.horizontalShake());
      EXPECT_EQ(ShakeDetector{}, motion.verticalShake());
    }
  }
}

TEST(PileMotion, SteadyMotionSettlesAtTheDampedVelocity) {
  PileMotion motion;
  PileMotion::Sample last;
  for (int k = 0; k <= 120; ++k) last = motion.update({100.0 * k / 60, 50}, k / 60.0, 1);
  // tanh bends the speed towards a ceiling of 1500 before the damping by 0.462: 100 becomes about
  // 99.85, and 0.462 of that is about 46.13.
  expectNear(0.462 * 1500 * std::tanh(100.0 / 1500), motion.velocity().dx, "velocity.dx");
  EXPECT_NEAR(46.1, motion.velocity().dx, 0.05);
  EXPECT_EQ(0, motion.velocity().dy);
  EXPECT_NEAR(0, last.deltaVelocity.dx, 1e-9);
  // The energy follows the speed, 100 > 45: the box moves horizontally.
  EXPECT_EQ(PileMotion::Axis::horizontal, last.axis);
  EXPECT_NEAR(1, last.agitation, 1e-9);
}

TEST(PileMotion, SensitivityScalesTheVelocityChange) {
  struct Case {
    double sensitivity;
    double factor;
  };
  const Case cases[] = {{0.2, 0.5}, {1.0, 1.0}, {9, 1.5}, {kNaN, 0.7}};
  for (const Case& c : cases) {
    PileMotion reference;
    PileMotion motion;
    reference.update({0, 0}, 0, 1);
    motion.update({0, 0}, 0, c.sensitivity);
    // The same step goes to both objects, so the results differ only by the bounded sensitivity: 9
    // acts as 1.5 and NaN as 0.7.
    const Vector expected = reference.update({5, -3}, 0.02, 1).deltaVelocity;
    const Vector actual = motion.update({5, -3}, 0.02, c.sensitivity).deltaVelocity;
    expectNear(expected.dx * c.factor, actual.dx, "dx");
    expectNear(expected.dy * c.factor, actual.dy, "dy");
  }
}

// Strokes of 60 points back and forth, one update per stroke every 0.1 s.
TEST(PileMotion, ScriptedHorizontalShake) {
  PileMotion motion;
  std::vector<double> packs;
  int firstShaking = -1;
  for (int k = 0; k <= 60; ++k) {
    const double t = 10 + k * 0.1;
    const PileMotion::Sample s = motion.update({k % 2 == 0 ? 0.0 : 60.0, 200}, t, 1);
    if (s.shouldPack) packs.push_back(t);
    if (s.isShaking && firstShaking < 0) firstShaking = k;
    // From update 4 on, isShaking must hold without a gap, also during the cooldown after a pack,
    // when shouldPack is false.
    EXPECT_EQ(k >= 4, s.isShaking) << "update " << k;
    EXPECT_TRUE(s.deltaVelocity.isFinite());
  }
  // The detector first sees x at update 1; its first counted reversal is at
  // update 3, the second (shaking from here) at 4, the fourth at 6.
  EXPECT_EQ(4, firstShaking);
  ASSERT_GE(packs.size(), 3u);
  EXPECT_NEAR(10.6, packs[0], 1e-9);
  // Strokes end only every 0.1 s, so a pack can land a little after the 1.5 s cooldown but not
  // before its end; the 1e-9 absorbs rounding in t.
  for (std::size_t i = 1; i < packs.size(); ++i) {
    EXPECT_GE(packs[i] - packs[i - 1], 1.5 - 1e-9) << "pack " << i;
    EXPECT_LE(packs[i] - packs[i - 1], 1.5 + 0.2) << "pack " << i;
  }
  EXPECT_EQ(PileMotion::Axis::horizontal, motion.axis());

  // A pause ends the gesture; a still box is not shaking.
  EXPECT_TRUE(isDefault(motion.update({0, 200}, 20, 1)));
  EXPECT_FALSE(motion.update({0, 200}, 20.1, 1).isShaking);
}

TEST(PileMotion, VerticalShakeAlsoPacks) {
  PileMotion motion;
  bool packed = false;
  // The operator |= evaluates its right side even once packed is true, so the remaining updates
  // still run; a short-circuiting || would skip them.
  for (int k = 0; k <= 8; ++k) packed |= motion.update({5, k % 2 == 0 ? 0.0 : 70.0}, k * 0.1, 1).shouldPack;
  EXPECT_TRUE(packed);
  EXPECT_EQ(PileMotion::Axis::vertical, motion.axis());
}

TEST(PileMotion, NonFiniteInputEndsTheGestureWithoutStoringIt) {
  const Point bad[] = {{kNaN, 0}, {0, kInf}, {-kInf, -kInf}};
  for (const Point& p : bad) {
    PileMotion motion;
    motion.update({0, 0}, 0, 1);
    motion.update({10, 0}, 0.01, 1);
    EXPECT_TRUE(isDefault(motion.update(p, 0.02, 1)));
    // Both become empty instead of keeping the bad value, since a stored NaN would turn the next
    // difference into NaN too.
    EXPECT_FALSE(motion.position().has_value());
    EXPECT_FALSE(motion.timestamp().has_value());
    EXPECT_EQ(Vector{}, motion.velocity());
    // Comparisons with NaN are false, so a NaN here would spoil later tests against the current
    // time.
    EXPECT_FALSE(std::isnan(motion.nextPack()));
    // The next finite update starts afresh, the one after moves again.
    EXPECT_TRUE(isDefault(motion.update({10, 0}, 0.03, 1)));
    EXPECT_TRUE(motion.update({20, 0}, 0.04, 1).moved);
  }
  for (double t : {kNaN, kInf, -kInf}) {
    PileMotion motion;
    motion.update({0, 0}, 0, 1);
    EXPECT_TRUE(isDefault(motion.update({1, 1}, t, 1)));
    EXPECT_FALSE(motion.timestamp().has_value());
    EXPECT_FALSE(std::isnan(motion.activeUntil()));
  }
}

TEST(PileMotion, HugeCoordinatesAreAJumpNotAnOverflow) {
  PileMotion motion;
  motion.update({-1e308, 0}, 0, 1);
  // 1e308 minus -1e308 exceeds the largest double and becomes infinity, which has to end as a
  // discarded jump and not reach the velocity.
  EXPECT_TRUE(isDefault(motion.update({1e308, 0}, 0.01, 1)));
  EXPECT_TRUE(motion.velocity().isFinite());
  motion.update({0, 0}, 1e308, 1);
  // The same overflow in time: the interval comes out as minus infinity.
  EXPECT_TRUE(isDefault(motion.update({0, 0}, -1e308, 1)));
}

}  // namespace
}  // namespace stowpad
