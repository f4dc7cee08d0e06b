/*
 * Checks the random starting points of a pile of cards beyond the viewport's height, and the two
 * short bursts of offset in the settle motion. A scripted generator lets a test say which draw
 * decides which coordinate and how many are spent. Candidates are drawn x first, then y; the first
 * one clear of earlier cards of the same parity is taken, and if all 32 overlap, the one with the
 * least overlap wins. Seeded engines serve where only bounds or repeatability matter.
 */
#include "stowpad/motion/pile_arrival.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <numbers>
#include <random>
#include <vector>

#include "stowpad/motion/settle_motion.hpp"

namespace stowpad {
namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr std::uint64_t kMax = std::numeric_limits<std::uint64_t>::max();

// Returns the scripted values in order, then `fill` for ever; counts draws.
struct ScriptedGenerator {
  using result_type = std::uint64_t;
  static constexpr result_type min() { return 0; }
  static constexpr result_type max() { return kMax; }

  // Aggregate initialization relies on this member order: `g{{}, kMax}` means an empty script and
  // a fill of kMax.
  std::vector<std::uint64_t> values;
  std::uint64_t fill = 0;
  std::size_t draws = 0;

  result_type operator()() {
    const std::size_t i = draws++;
    return i < values.size() ? values[i] : fill;
  }
};

// The concept wants 64 random bits per call, so the 32-bit mt19937 must be turned away.
static_assert(FullRange64BitGenerator<std::mt19937_64>);
static_assert(FullRange64BitGenerator<ScriptedGenerator>);
static_assert(!FullRange64BitGenerator<std::mt19937>);

// On some platforms unsigned long long and std::uint64_t are distinct types of the same width; the
// concept has to accept both.
struct LongLongGenerator {
  using result_type = unsigned long long;
  static constexpr result_type min() { return 0; }
  static constexpr result_type max() { return ~0ULL; }
  result_type operator()() { return ~0ULL; }
};
static_assert(FullRange64BitGenerator<LongLongGenerator>);

std::vector<Point> place(const std::vector<Size>& sizes, Size viewport, double scale, ScriptedGenerator& g) {
  return PileArrival::positions(std::span<const Size>(sizes), viewport, scale, g);
}

TEST(PileArrival, MapsDrawsOntoTheClosedRange) {
  struct Case {
    std::uint64_t raw;
    double low, high, expected;
  };
  const double half = 4503599627370496.0 / 9007199254740991.0;  // 2^52 / (2^53 − 1)
  // The top 53 bits of a draw are divided by 2^53 − 1, so both ends can be reached: 2047 has only
  // low bits set and gives `low`, kMax gives `high`, and 2^63 becomes 2^52, a hair over one half.
  const Case cases[] = {
      {0, 3, 7, 3},       {kMax, 3, 7, 7},         {2047, 3, 7, 3},         {std::uint64_t{1} << 63, 0, 2, 2 * half},
      {kMax, 0.1, 0.3, 0.3}, {kMax, -5, -5, -5}, {12345, 2, 2, 2},
  };
  for (const Case& c : cases) {
    ScriptedGenerator g{{c.raw}};
    EXPECT_DOUBLE_EQ(c.expected, PileArrival::uniformClosed(g, c.low, c.high)) << "raw " << c.raw;
    // Even a range holding one value, such as 2 to 2, spends a draw, so the scripts stay aligned.
    EXPECT_EQ(1u, g.draws);
  }
  // Never past the top, whatever rounding does.
  std::mt19937_64 rng(7);
  for (int i = 0; i < 10000; ++i) {
    const double v = PileArrival::uniformClosed(rng, 0.1, 0.30000000000000004);
    ASSERT_TRUE(v >= 0.1 && v <= 0.30000000000000004) << v;
  }
}

TEST(PileArrival, TakesAVectorAndAnyFullRangeGenerator) {
  const std::vector<Size> sizes = {{100, 50}};
  LongLongGenerator g;  // always the highest value
  const auto points = PileArrival::positions(sizes, {300, 200}, 1, g);
  ASSERT_EQ(1u, points.size());
  EXPECT_EQ((Point{242, 200 + 25 + 8 + 120}), points[0]);
}

TEST(PileArrival, NoSizesNoPoints) {
  ScriptedGenerator g;
  EXPECT_TRUE(place({}, {300, 200}, 1, g).empty());
  EXPECT_EQ(0u, g.draws);
}

TEST(PileArrival, OneCardTakesTheFirstCandidate) {
  // 100 × 50 in 300 × 200: margin 58, x in [58, 242]; drop zone 120 tall.
  ScriptedGenerator g{{std::uint64_t{1} << 63, kMax}};
  const auto points = place({{100, 50}}, {300, 200}, 1, g);
  ASSERT_EQ(1u, points.size());
  EXPECT_NEAR(58 + 184 * (4503599627370496.0 / 9007199254740991.0), points[0].x, 1e-9);
  EXPECT_NEAR(200 + 25 + 8 + 120, points[0].y, 1e-9);
  EXPECT_EQ(2u, g.draws);
}

TEST(PileArrival, LowestDrawsStartEveryCardAtItsLowestLeftPlace) {
  const std::vector<Size> sizes = {{100, 50}, {60, 80}, {100, 50}, {40, 40}, {100, 50}};
  ScriptedGenerator g;  // always 0
  const auto points = place(sizes, {300, 200}, 0.8, g);
  ASSERT_EQ(sizes.size(), points.size());
  for (std::size_t i = 0; i < sizes.size(); ++i) {
    EXPECT_NEAR(0.8 * sizes[i].width / 2 + 8, points[i].x, 1e-9) << "card " << i;
    EXPECT_NEAR(200 + 0.8 * sizes[i].height / 2 + 8, points[i].y, 1e-9) << "card " << i;
  }
  // Cards 0 and 1 have no earlier card of their parity; every later one
  // overlaps its predecessors wherever it goes, so it tries all 32 places.
  EXPECT_EQ(2u + 2u + 3u * 64u, g.draws);
}

TEST(PileArrival, OnlyCardsOfTheSameParityCollide) {
  // 100 × 50 cards in 300 × 200: x in [58, 242], drop zone 120.
  ScriptedGenerator g{{0, 0, kMax, 0, 0, 0, kMax, 0}};
  const auto points = place({{100, 50}, {100, 50}, {100, 50}}, {300, 200}, 1, g);
  ASSERT_EQ(3u, points.size());
  EXPECT_EQ((Point{58, 233}), points[0]);
  EXPECT_EQ((Point{242, 233}), points[1]);
  // Card 2's first place lies on card 0; its second lies on card 1, which
  // falls in the other wave, so it is free and taken at once.
  EXPECT_EQ((Point{242, 233}), points[2]);
  EXPECT_EQ(8u, g.draws);
}

TEST(PileArrival, KeepsTheCandidateWithTheLeastOverlap) {
  // Card 2 (100 × 50, collision box 83 × 36) against card 0 at (58, 233):
  // first place covers it fully, second is 40 points to the right (overlap
  // 43 × 36), all later ones cover it fully again.
  const std::uint64_t fortyRight = static_cast<std::uint64_t>(40.0 / 184 * 9007199254740991.0) << 11;
  // Once the script runs out, the fill of 0 puts the other 30 candidates back onto card 0, with
  // overlap 83 × 36 against 43 × 36 for the one kept.
  ScriptedGenerator g{{0, 0, kMax, 0, 0, 0, fortyRight, 0}};
  const auto points = place({{100, 50}, {100, 50}, {100, 50}}, {300, 200}, 1, g);
  EXPECT_NEAR(98, points[2].x, 1e-9);
  EXPECT_EQ(233, points[2].y);
  EXPECT_EQ(4u + 64u, g.draws);
}

TEST(PileArrival, CardWiderThanTheViewportStartsInTheMiddle) {
  std::mt19937_64 rng(42);
  // Even for the 320 wide card the range of x is inverted: it would run from 160 + 8 = 168 to 300
  // − 168 = 132, so the middle is used.
  const std::vector<Size> sizes = {{500, 50}, {700, 80}, {320, 10}};
  const auto points = PileArrival::positions(std::span<const Size>(sizes), {300, 200}, 1, rng);
  for (const Point& p : points) EXPECT_EQ(150, p.x);
}

TEST(PileArrival, DropZoneHeightIsBounded) {
  struct Case {
    const char* name;
    std::vector<Size> sizes;
    double width;
    double span;
  };
  // The height is the total card area over the viewport width, times 0.65, held between 120 and
  // 1400: two 100 × 100 cards at width 100 give 130, while the ten huge ones would give about
  // 21667.
  const Case cases[] = {
      {"small cards: at least 120", {{10, 10}}, 300, 120},
      {"in between", {{100, 100}, {100, 100}}, 100, 20000.0 / 100 * 0.65},
      {"huge cards: at most 1400", std::vector<Size>(10, {1000, 1000}), 300, 1400},
      {"viewport width below 1 counts as 1", {{10, 10}}, 0, 120},
  };
  for (const Case& c : cases) {
    ScriptedGenerator g{{}, kMax};  // highest place: e = the whole drop zone
    const auto points = place(c.sizes, {c.width, 50}, 1, g);
    EXPECT_NEAR(50 + c.sizes[0].height / 2 + 8 + c.span, points[0].y, 1e-9) << c.name;
  }
}

TEST(PileArrival, ScaleIsBoundedToTheCardScaleRange) {
  // A scale that is not finite counts as 1 and is not clamped, so −infinity gives 1 and not 0.72.
  const std::pair<double, double> cases[] = {{0.5, 0.72}, {0.9, 0.9}, {2, 1}, {kNaN, 1}, {-kInf, 1}, {0.72, 0.72}};
  for (auto [scale, k] : cases) {
    ScriptedGenerator g;
    const auto points = place({{100, 50}}, {300, 200}, scale, g);
    EXPECT_NEAR(k * 50 + 8, points[0].x, 1e-9) << "scale " << scale;
    EXPECT_NEAR(200 + k * 25 + 8, points[0].y, 1e-9) << "scale " << scale;
  }
}

TEST(PileArrival, BrokenSizesNeverGiveNaN) {
  const std::vector<Size> sizes = {{kNaN, 50}, {kInf, kInf}, {-10, 20}, {100, 50}};
  const Size viewports[] = {{300, 200}, {kNaN, 200}, {300, kInf}, {-kInf, -5}};
  for (Size viewport : viewports) {
    std::mt19937_64 rng(3);
    for (const Point& p : PileArrival::positions(std::span<const Size>(sizes), viewport, 1, rng)) {
      EXPECT_TRUE(p.isFinite()) << viewport.width << " x " << viewport.height;
    }
  }
}

TEST(PileArrival, SeededGeneratorRepeatsAndFillsACallerBuffer) {
  std::vector<Size> sizes;
  for (int i = 0; i < 24; ++i) sizes.push_back({80.0 + i * 3, 60.0 + (i % 5) * 7});
  // Two engines share one seed because the first call advances the engine it uses; both overloads
  // must then spend their draws in the same order.
  std::mt19937_64 a(2024), b(2024);
  const auto first = PileArrival::positions(std::span<const Size>(sizes), {620, 470}, 0.9, a);
  std::vector<Point> second(sizes.size());
  PileArrival::positions(std::span<const Size>(sizes), {620, 470}, 0.9, b, std::span<Point>(second));
  EXPECT_EQ(first, second);
  for (std::size_t i = 0; i < sizes.size(); ++i) {
    const double w = 0.9 * sizes[i].width;
    const double h = 0.9 * sizes[i].height;
    EXPECT_GE(first[i].x, w / 2 + 8) << "card " << i;
    // This bound holds because even the widest card, 149 × 0.9 = 134.1, fits into 620 with its
    // margins; one too wide would be centred instead.
    EXPECT_LE(first[i].x, 620 - w / 2 - 8) << "card " << i;
    EXPECT_GE(first[i].y, 470 + h / 2 + 8) << "card " << i;
  }
}

TEST(SettleMotion, OffsetAcrossTheSettle) {
  struct Case {
    double t;
    Vector expected;
  };
  // The bursts start at 0.05 and 0.55 and last 0.35, so 0.1375 and 0.6375 both give u = 0.25.
  // There the sin² envelope is 0.5 and the offset (−1.75, −0.35). The envelope is 0 at both ends
  // of a burst, so the card does not jump.
  const double a2 = std::pow(std::sin(std::numbers::pi * 0.25), 2);  // u = 0.25 in a burst
  const Case cases[] = {
      {0, {0, 0}},
      {0.05, {0, 0}},
      {0.4, {0, 0}},
      {0.5, {0, 0}},
      {0.55, {0, 0}},
      {0.9, {0, 0}},
      {1, {0, 0}},
      {-1, {0, 0}},
      {2, {0, 0}},
      {kNaN, {0, 0}},
      {kInf, {0, 0}},
      {0.225, {0, 1.4 * std::sin(3 * std::numbers::pi + std::numbers::pi / 3)}},
      {0.1375, {3.5 * a2 * std::sin(1.5 * std::numbers::pi), 1.4 * a2 * std::sin(1.5 * std::numbers::pi + std::numbers::pi / 3)}},
      {0.6375, {3.5 * a2 * std::sin(1.5 * std::numbers::pi), 1.4 * a2 * std::sin(1.5 * std::numbers::pi + std::numbers::pi / 3)}},
  };
  for (const Case& c : cases) {
    const Vector v = SettleMotion::offset(c.t);
    EXPECT_NEAR(c.expected.dx, v.dx, 1e-9) << "t " << c.t;
    EXPECT_NEAR(c.expected.dy, v.dy, 1e-9) << "t " << c.t;
  }
  // A plain number guards against a slip shared with the formula above: 1.4 × sin(3π + π/3) is
  // about −1.2124.
  EXPECT_NEAR(-1.212, SettleMotion::offset(0.225).dy, 5e-4);
  EXPECT_EQ(1, SettleMotion::duration);
  EXPECT_EQ(2, SettleMotion::relaxationDuration);
}

}  // namespace
}  // namespace stowpad
