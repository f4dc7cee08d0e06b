/*
 * Checks how PilePacking lowers a scale between 1 and 0.72 while a pile is too full. The static
 * functions bound a scale and derive the fullness from card frames and a viewport; scaleAfterShake
 * takes one step per call, and scaleDuringShake a step that depends on the elapsed time. Both work
 * on the same isReducing flag, so a reduction starts at a high fullness and then continues at
 * lower ones, and the order of calls on one object matters.
 */
#include "stowpad/motion/pile_packing.hpp"

#include <gtest/gtest.h>

#include <limits>
#include <optional>
#include <vector>

namespace stowpad {
namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

TEST(PilePacking, BoundedScale) {
  // Finite values are clamped to 0.72 to 1, while a non-finite one gives 1: -3 becomes 0.72 but
  // minus infinity becomes 1.
  const std::pair<double, double> cases[] = {{kNaN, 1},   {kInf, 1},   {-kInf, 1},   {0.5, 0.72}, {0.72, 0.72},
                                             {0.9, 0.9}, {0.99, 0.99}, {1, 1},      {1.2, 1},    {-3, 0.72}};
  for (auto [value, expected] : cases) EXPECT_EQ(expected, PilePacking::boundedScale(value)) << "value " << value;
}

TEST(PilePacking, ScaleAfterShakeShrinksFromCrowdedToComfortable) {
  // One call and what it must leave behind. A step multiplies the scale by 0.95, as in 0.8 to 0.76
  // to 0.722, with 0.72 as the floor. A fullness of 0.6 does not start a reduction but does
  // continue one, and 0.55 ends it. An absent, negative or non-finite fullness changes neither the
  // flag nor the bounded scale.
  struct Step {
    double scale;
    std::optional<double> fullness;
    double expected;
    bool reducingAfter;
  };
  // Each sequence runs on one value, in order.
  const std::vector<std::vector<Step>> sequences = {
      {{0.8, 0.8, 0.76, true}, {0.76, 0.6, 0.722, true}, {0.722, 0.5, 0.722, false}},
      {{0.9, 0.6, 0.9, false}, {0.9, 0.75, 0.855, true}, {0.855, 0.56, 0.81225, true}},
      {{0.8, 0.9, 0.76, true}, {0.73, 0.9, 0.72, true}, {0.72, 0.9, 0.72, false}},
      {{kNaN, 0.8, 0.95, true}, {2, std::nullopt, 1, true}, {0.9, kNaN, 0.9, true}, {0.9, -0.1, 0.9, true},
       {0.9, kInf, 0.9, true}, {0.9, 0.55, 0.9, false}},
      {{0.5, 0.3, 0.72, false}, {0.6, 0.8, 0.72, false}},
  };
  int n = 0;
  for (const auto& sequence : sequences) {
    // A new object for each sequence, because the flag carries over from one step to the next.
    PilePacking packing;
    int i = 0;
    for (const Step& s : sequence) {
      SCOPED_TRACE(testing::Message() << "sequence " << n << " step " << i++ << " scale " << s.scale << " fullness "
                                      << (s.fullness ? *s.fullness : -999));
      EXPECT_NEAR(s.expected, packing.scaleAfterShake(s.scale, s.fullness), 1e-12);
      EXPECT_EQ(s.reducingAfter, packing.isReducing());
    }
    ++n;
  }
}

TEST(PilePacking, ScaleDuringShake) {
  struct Case {
    const char* name;
    bool reducingBefore;
    double current, restingHeight, restingScale;
    std::optional<double> live;
    double duration;
    double expected;
    bool reducingAfter;
  };
  // The step is 0.09 per second over at most 0.25 s, hence 0.0225. The height at the current scale
  // is estimated from the resting one by the square of the scale ratio: 0.7 at scale 1 becomes 0.7
  // × 0.64 = 0.448 at 0.8, which is comfortable. A lower live height replaces the estimate. The
  // goal is the scale that brings the height to 0.55, so at 0.56 it is about 0.991 and stops the
  // step short of 0.9775.
  const Case cases[] = {
      {"not crowded, not reducing", false, 0.9, 0.7, 1, std::nullopt, 0.1, 0.9, false},
      {"crowded: steps down 0.09 per second", false, 1, 0.8, 1, std::nullopt, 0.1, 1 - 0.009, true},
      {"step capped at 0.25 s", false, 1, 0.8, 1, std::nullopt, 10, 1 - 0.0225, true},
      {"negative duration: no step", false, 1, 0.8, 1, std::nullopt, -1, 1, true},
      {"NaN duration: no step", false, 1, 0.8, 1, std::nullopt, kNaN, 1, true},
      {"goal closer than the step", false, 1, 0.8, 1, 0.56, 0.25, std::sqrt(0.55 / 0.56), true},
      {"goal below the minimum", false, 0.75, 0.8, 0.75, std::nullopt, 1, 0.75 - 0.0225, true},
      {"never below the minimum", false, 0.725, 0.9, 0.725, std::nullopt, 1, 0.72, true},
      {"estimate scales with the square", true, 0.8, 0.7, 1, std::nullopt, 0.1, 0.8, false},
      {"larger live height is ignored", false, 1, 0.8, 1, 0.9, 0.1, 1 - 0.009, true},
      {"comfortable live height stops", false, 1, 0.8, 1, 0.5, 0.1, 1, false},
      {"at the minimum scale stops", true, 0.72, 0.7, 0.72, std::nullopt, 0.1, 0.72, false},
      {"keeps reducing below crowded", true, 1, 0.7, 1, std::nullopt, 0.1, 1 - 0.009, true},
      {"NaN current counts as 1", false, kNaN, 0.8, 1, std::nullopt, 0.1, 1 - 0.009, true},
      {"zero resting scale", false, 1, 0.8, 0, std::nullopt, 1, 1 - 0.0225, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PilePacking packing;
    // A crowded call raises the flag through the public interface; its returned scale is not
    // needed.
    if (c.reducingBefore) packing.scaleAfterShake(1, 0.8);
    ASSERT_EQ(c.reducingBefore, packing.isReducing());
    EXPECT_NEAR(c.expected, packing.scaleDuringShake(c.current, c.restingHeight, c.restingScale, c.live, c.duration),
                1e-12);
    EXPECT_EQ(c.reducingAfter, packing.isReducing());
  }
}

TEST(PilePacking, FullnessNeedsAUsableViewport) {
  // Three frames are enough for a result, so only the viewport can make the fullness absent below.
  const std::vector<Rect> three(3, Rect(0, 0, 500, 500));
  const Size absent[] = {{200, 100}, {200, 114}, {0, 300}, {-5, 300}, {kNaN, 300}, {200, kNaN}, {kInf, 300}, {200, kInf}};
  for (Size v : absent) EXPECT_FALSE(PilePacking::fullness(three, v)) << v.width << " x " << v.height;
  const std::vector<Rect> two(2, Rect(0, 0, 500, 500));
  // Fewer than three frames give a present 0 and not an absent value, however large the frames
  // are.
  EXPECT_EQ(0, PilePacking::fullness(two, {200, 300}));
  EXPECT_EQ(0, PilePacking::fullness({}, {200, 300}));
}

TEST(PilePacking, FullnessIsTheMedianSecondHighestTop) {
  // Probes of a 160-wide viewport at x = 5, 15, …, 155; usable height 314 − 114 = 200.
  const Size viewport{160, 314};
  // The column tops on the left are 100, 60 and 0, on the right 100, 20 and 0. The second highest
  // are therefore 60 and 20, and 40 / 200 is 0.2.
  const std::vector<Rect> frames = {
      Rect(0, 0, 160, 104),                 // every column, 100 high after the allowance
      Rect(0, 0, 75, 64),                   // probes 5…75 (the right edge counts): 60
      Rect(80, 0, 80, 24),                  // probes 85…155: 20
      Rect(0, 0, 160, 2),                   // every column, height clamped to 0
      Rect::null(),                         // ignored
      Rect(-kInf, 0, kInf, 500),            // left edge not finite: ignored
      Rect(0, kNaN, 160, 500),              // top edge not finite: ignored
  };
  // Columns: eight of 60, eight of 20; the median is 40.
  EXPECT_DOUBLE_EQ(0.2, *PilePacking::fullness(frames, viewport));

  // The highest card in a column (one standing up) does not count; the third
  // frame crosses no probe.
  const std::vector<Rect> tower = {Rect(0, 0, 160, 24), Rect(0, 0, 160, 300), Rect(500, 0, 10, 10)};
  // The second highest top is 24 − 4 = 20, and 20 / 200 is 0.1. With the first two frames alone
  // the result would be 0.
  EXPECT_DOUBLE_EQ(0.1, *PilePacking::fullness(tower, viewport));
}

}  // namespace
}  // namespace stowpad
