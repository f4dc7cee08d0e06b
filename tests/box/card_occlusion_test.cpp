/*
 * Checks which cards of a pile must be drawn, given their footprints from bottom to top and the
 * area on show. A card may be left out only if its painting within the area, shadow margin
 * included, is covered by the opaque faces above it. Small hand-made piles fix the expected
 * answers, and random piles are then sampled point by point against a separate geometric test.
 * Drawing a hidden card only costs time, while hiding a visible one leaves a hole.
 */
#include "card_occlusion.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>
#include <random>

namespace stowpad::box {
namespace {

const Rect kArea(0, 0, 400, 300);

// The position is the card's centre. A card paints 4 beyond its size on each side but covers only
// up to 3 inside it, so 80 by 60 paints 88 by 68 and hides 74 by 54.
CardFootprint card(double x, double y, double w, double h, double angle = 0, bool opaque = true) {
  CardFootprint out;
  out.centre = Point{x, y};
  out.angle = angle;
  out.size = Size{w, h};
  out.paintMargin = 4;
  out.opaqueInset = 3;
  out.opaque = opaque;
  return out;
}

struct Case {
  const char* what;
  std::vector<CardFootprint> bottomToTop;
  std::vector<bool> visible;
};

// A 120 by 100 card covers 114 by 94, enough for the 88 by 68 painted below it. The two neighbours
// cover x 33 to 107 and 103 to 177, so together they hide a painting from 56 to 144. A card at an
// unknown position counts as visible.
TEST(CardOcclusionTest, LeavesOutOnlyCardsWhollyUnderOpaqueOnes) {
  const double quarter = std::numbers::pi / 4;
  const Case cases[] = {
      {"a lone card shows", {card(100, 100, 80, 60)}, {true}},
      {"under a larger card", {card(100, 100, 80, 60), card(100, 100, 120, 100)}, {false, true}},
      {"under a card of its own size: its shadow still shows", {card(100, 100, 80, 60), card(100, 100, 80, 60)},
       {true, true}},
      {"partly under", {card(100, 100, 80, 60), card(140, 100, 120, 100)}, {true, true}},
      {"under a cut-out", {card(100, 100, 80, 60), card(100, 100, 120, 100, 0, false)}, {true, true}},
      {"under two neighbours that together cover it",
       {card(100, 100, 80, 60), card(70, 100, 80, 110), card(140, 100, 80, 110)},
       {false, true, true}},
      {"under a turned card whose corners leave it bare",
       {card(100, 100, 100, 100), card(100, 100, 112, 112, quarter)},
       {true, true}},
      {"under a turned card large enough", {card(100, 100, 60, 40, 0.3), card(100, 100, 150, 150, quarter)},
       {false, true}},
      {"wholly outside the area", {card(100, 500, 80, 60)}, {false}},
      {"above the top, reaching into the area", {card(100, 325, 80, 60)}, {true}},
      {"nowhere known", {card(std::numeric_limits<double>::quiet_NaN(), 100, 80, 60)}, {true}},
  };
  // One object serves all piles in turn, so an answer that depended on the pile before would show
  // up here.
  CardOcclusion occlusion;
  for (const Case& c : cases) {
    EXPECT_EQ(occlusion.visible(c.bottomToTop, kArea), c.visible) << c.what;
  }
}

// Sampled densely: no point of a hidden card's painting lies outside the
// opaque faces above it.
TEST(CardOcclusionTest, AHiddenCardsPaintingLiesInsideTheFacesAboveIt) {
  std::mt19937 random(11);
  std::uniform_real_distribution<double> x(-20, 420);
  std::uniform_real_distribution<double> y(-20, 320);
  std::uniform_real_distribution<double> side(30, 140);
  std::uniform_real_distribution<double> turn(-0.6, 0.6);
  std::bernoulli_distribution cutOut(0.1);
  // Turns the point into the card's own axes, where the test is a plain comparison with half the
  // sides. A positive grow gives the painted area, a negative one the opaque face.
  const auto inside = [](const CardFootprint& c, double px, double py, double grow) {
    const double dx = px - c.centre.x;
    const double dy = py - c.centre.y;
    const double u = dx * std::cos(c.angle) + dy * std::sin(c.angle);
    const double v = dy * std::cos(c.angle) - dx * std::sin(c.angle);
    return std::abs(u) <= c.size.width / 2 + grow && std::abs(v) <= c.size.height / 2 + grow;
  };
  CardOcclusion occlusion;
  std::size_t hidden = 0;
  for (int pile = 0; pile < 20; ++pile) {
    std::vector<CardFootprint> cards;
    for (int n = 0; n < 120; ++n) cards.push_back(card(x(random), y(random), side(random), side(random), turn(random),
                                                       !cutOut(random)));
    const std::vector<bool> visible = occlusion.visible(cards, kArea);
    for (std::size_t n = 0; n < cards.size(); ++n) {
      if (visible[n]) continue;
      ++hidden;
      const CardFootprint& c = cards[n];
      // The largest card reaches 74 from its centre along each axis with its margin, about 105 at
      // a corner, so 120 takes in the whole painting at any angle.
      for (double px = c.centre.x - 120; px <= c.centre.x + 120; px += 1.5) {
        for (double py = c.centre.y - 120; py <= c.centre.y + 120; py += 1.5) {
          if (!inside(c, px, py, c.paintMargin) || !kArea.contains(Point{px, py})) continue;
          bool covered = false;
          // Later cards lie higher. One face is enough for a point, but different points may be
          // covered by different cards.
          for (std::size_t above = n + 1; above < cards.size() && !covered; ++above) {
            covered = cards[above].opaque && inside(cards[above], px, py, -cards[above].opaqueInset);
          }
          ASSERT_TRUE(covered) << "pile " << pile << " card " << n << " shows at " << px << "," << py;
        }
      }
    }
  }
  // Guards against an empty pass: if no card of the 2400 were hidden, the loop above would check
  // nothing.
  EXPECT_GT(hidden, 200u) << "crowded piles hide cards";
}

}  // namespace
}  // namespace stowpad::box
