// The widget's pile layout: recorded poses scaled from the scene, the synthetic
// pile for the rest, and how synthetic cards are lifted above recorded ones.

#include <cmath>
#include <numbers>

#include <gtest/gtest.h>

#include "snapshot/snapshot_test_support.hpp"
#include "stowpad/snapshot/widget_pile_layout.hpp"

namespace stowpad {
namespace {

using testing::idNumber;
using testing::idText;
using testing::material;
using testing::pose;
using WidgetPileLayout::poses;

constexpr double kTolerance = 1e-9;

WidgetSnapshot sceneSnapshot(double width, double height, WidgetPoseMap recorded = {}) {
  return WidgetSnapshot(Timestamp{0}, "en", {}, std::move(recorded), width, height, std::nullopt);
}

std::vector<WidgetMaterial> items(std::uint32_t count, double width = 100, double height = 80) {
  std::vector<WidgetMaterial> result;
  for (std::uint32_t i = 1; i <= count; ++i) result.push_back(material(i, 0, width, height));
  return result;
}

void expectNear(const WidgetPose& actual, const WidgetPose& expected, const std::string& what) {
  EXPECT_NEAR(actual.x, expected.x, kTolerance) << what;
  EXPECT_NEAR(actual.y, expected.y, kTolerance) << what;
  EXPECT_NEAR(actual.width, expected.width, kTolerance) << what;
  EXPECT_NEAR(actual.height, expected.height, kTolerance) << what;
  EXPECT_NEAR(actual.angle, expected.angle, kTolerance) << what;
  EXPECT_NEAR(actual.z, expected.z, kTolerance) << what;
}

double degrees(double radians) { return radians * 180 / std::numbers::pi; }

TEST(WidgetPileLayout, GivesNothingForNoItemsOrNoArea) {
  const WidgetSnapshot snapshot = sceneSnapshot(300, 200, {{idText(1), pose(1, 1)}});
  const struct {
    const char* name;
    std::vector<WidgetMaterial> items;
    WidgetPileLayout::Size size;
  } cases[] = {
      {"no items", {}, {300, 200}},           {"zero width", items(2), {0, 200}},
      {"zero height", items(2), {300, 0}},    {"negative width", items(2), {-10, 200}},
      {"negative height", items(2), {300, -1}}, {"NaN width", items(2), {std::nan(""), 200}},
  };
  for (const auto& c : cases) EXPECT_TRUE(poses(c.items, snapshot, c.size).empty()) << c.name;
}

TEST(WidgetPileLayout, ScalesRecordedPosesByTheWidthAlone) {
  const WidgetSnapshot snapshot =
      sceneSnapshot(400, 100, {{idText(1), pose(100, 50, 80, 60, 0.3, 4)}, {idText(2), pose(-20, 300, 10, 10, -2, 9)},
                               {idText(77), pose(1, 1, 1, 1, 0, 50)}});
  const auto result = poses(items(2), snapshot, {200, 900});
  ASSERT_EQ(result.size(), 2u);
  expectNear(result.at(idNumber(1)), pose(50, 25, 40, 30, 0.3, 4), "card 1");
  expectNear(result.at(idNumber(2)), pose(-10, 150, 5, 5, -2, 9), "card 2");
}

TEST(WidgetPileLayout, IgnoresStoredPosesWithoutAUsableScene) {
  const WidgetPoseMap recorded{{idText(1), pose(100, 50, 80, 60, 0.3, 40)}};
  const auto expected = poses(items(3), sceneSnapshot(0, 0), {300, 200});
  for (const auto& [w, h] : std::initializer_list<std::pair<double, double>>{{0, 200}, {300, 0}, {-300, 200}}) {
    const auto result = poses(items(3), sceneSnapshot(w, h, recorded), {300, 200});
    EXPECT_EQ(result, expected) << w << " x " << h;
  }
  ASSERT_EQ(expected.size(), 3u);
  for (std::uint32_t i = 1; i <= 3; ++i) EXPECT_EQ(expected.at(idNumber(i)).z, i - 1) << "synthetic z without lift";
}

TEST(WidgetPileLayout, LiftsSyntheticCardsAboveEveryRecordedCard) {
  const struct {
    const char* name;
    WidgetPoseMap recorded;
    std::vector<double> expectedZ;  // of items 1 to 4
  } cases[] = {
      // z 4 and 9, one of them for a material not among the items.
      {"recorded 4 and 9", {{idText(1), pose(1, 1, 1, 1, 0, 4)}, {idText(99), pose(1, 1, 1, 1, 0, 9)}}, {4, 10, 11, 12}},
      {"empty pose map", {}, {1, 2, 3, 4}},
      {"negative recorded z", {{idText(99), pose(1, 1, 1, 1, 0, -7.5)}}, {-6.5, -5.5, -4.5, -3.5}},
      {"lower-case key matches nothing",
       {{[] { std::string t = idText(0xAB); for (char& c : t) c = static_cast<char>(std::tolower(c)); return t; }(),
         pose(1, 1, 1, 1, 0, 2)}},
       {3, 4, 5, 6}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<WidgetMaterial> list = items(4);
    if (std::string(c.name).starts_with("lower")) list[0] = material(0xAB);
    const auto result = poses(list, sceneSnapshot(300, 200, c.recorded), {300, 200});
    ASSERT_EQ(result.size(), 4u);
    for (std::size_t i = 0; i < 4; ++i) EXPECT_EQ(result.at(list[i].id).z, c.expectedZ[i]) << "item " << i;
  }
}

TEST(WidgetPileLayout, UnrecordedCardsKeepTheirSyntheticPlaceAmongRecordedOnes) {
  // Items 1 and 3 are missing: the synthetic pile is laid out for them alone.
  const WidgetSnapshot snapshot = sceneSnapshot(300, 200, {{idText(2), pose(10, 10, 10, 10, 0, 3)}});
  const std::vector<WidgetMaterial> list = items(3);
  const auto mixed = poses(list, snapshot, {300, 200});
  const auto alone = poses({list[0], list[2]}, sceneSnapshot(0, 0), {300, 200});
  for (const std::uint32_t n : {1u, 3u}) {
    WidgetPose expected = alone.at(idNumber(n));
    expected.z += 4;
    expectNear(mixed.at(idNumber(n)), expected, "item " + std::to_string(n));
  }
  expectNear(mixed.at(idNumber(2)), pose(10, 10, 10, 10, 0, 3), "recorded item");
}

// Zero-sized cards show the raw grid: no box to fit, nothing poking out.
TEST(WidgetPileLayout, LaysOutTheGridByTheAreaWidth) {
  const struct {
    double width;
    int columns;
  } cases[] = {{100, 3}, {143.9, 3}, {144, 3}, {200, 4}, {240, 5}, {336, 7}, {500, 7}, {1e6, 7}};
  for (const auto& c : cases) {
    SCOPED_TRACE("width " + std::to_string(c.width));
    const auto list = items(2 * c.columns + 1, 0, 0);
    const auto result = poses(list, sceneSnapshot(0, 0), {c.width, 100});
    const double cell = c.width / c.columns;
    const double rowStep = std::min(cell * 0.55, 32.0);
    for (std::size_t i = 0; i < list.size(); ++i) {
      const std::size_t column = i % c.columns;
      const std::size_t row = i / c.columns;
      const WidgetPose& p = result.at(list[i].id);
      EXPECT_NEAR(p.x, cell * (column + 0.5), kTolerance * c.width) << "item " << i;
      EXPECT_NEAR(p.y, 3 + rowStep * row, kTolerance) << "item " << i;
      EXPECT_EQ(p.width, 0);
      EXPECT_EQ(p.height, 0);
      EXPECT_EQ(p.z, i);
    }
  }
}

TEST(WidgetPileLayout, SizesCardsToTheCellAndTheMaterial) {
  // W = 300: 6 columns of 50 points; a card is at most 65 wide, 95 high, 0.75 of its size.
  const struct {
    double width, height;
    double expectedWidth, expectedHeight;
  } cases[] = {
      {40, 40, 30, 30},         // 0.75 of its own size
      {200, 100, 65, 32.5},     // as wide as 1.3 cells
      {50, 500, 9.5, 95},       // as high as 1.9 cells
      {0.5, 0.5, 0.375, 0.375}, // sizes below 1 divide by 1
  };
  for (const auto& c : cases) {
    const std::vector<WidgetMaterial> list{material(1, 0, c.width, c.height)};
    const WidgetPose p = poses(list, sceneSnapshot(0, 0), {300, 200}).at(idNumber(1));
    // One card never needs shrinking, so the fitted size is the card size.
    EXPECT_NEAR(p.width, c.expectedWidth, kTolerance) << c.width << " x " << c.height;
    EXPECT_NEAR(p.height, c.expectedHeight, kTolerance) << c.width << " x " << c.height;
  }
}

TEST(WidgetPileLayout, TiltsEachCardByWholeDegreesFromItsIdText) {
  const struct {
    const char* id;
    int degrees;
  } cases[] = {
      {"00000000-0000-4000-8000-000000000001", -6},
      {"00000000-0000-4000-8000-000000000002", -5},
      {"E621E1F8-C36C-495A-93FC-0C247A3E6E5F", 0},
      {"E621E1F8-C36C-495A-93FC-0C247A3E6E5A", -5},
      {"6BA7B810-9DAD-11D1-80B4-00C04FD430C8", 2},
  };
  for (const auto& c : cases) {
    WidgetMaterial item = material(1, 0, 0, 0);
    item.id = *Uuid::parse(c.id);
    const WidgetPose p = poses({item}, sceneSnapshot(0, 0), {300, 200}).at(item.id);
    EXPECT_NEAR(p.angle, c.degrees * std::numbers::pi / 180, 1e-15) << c.id;
  }
  // Lower-case text in the file makes no difference: the tilt uses the canonical text.
  WidgetMaterial item = material(1, 0, 0, 0);
  item.id = *Uuid::parse("e621e1f8-c36c-495a-93fc-0c247a3e6e5a");
  EXPECT_NEAR(poses({item}, sceneSnapshot(0, 0), {300, 200}).at(item.id).angle, -5 * std::numbers::pi / 180, 1e-15);

  const auto list = items(500, 0, 0);
  const auto result = poses(list, sceneSnapshot(0, 0), {300, 200});
  for (const auto& [id, p] : result) {
    const double d = degrees(p.angle);
    EXPECT_NEAR(d, std::round(d), 1e-9) << id.string();
    EXPECT_LE(std::abs(d), 10 + 1e-9) << id.string();
  }
}

// The unrotated box of a pose after fitting, and its rotated bounding box.
struct Box {
  double minX, maxX, minY, maxY;
};
Box rotatedBox(const WidgetPose& p) {
  const double c = std::abs(std::cos(p.angle));
  const double s = std::abs(std::sin(p.angle));
  const double ex = (p.width * c + p.height * s) / 2;
  const double ey = (p.width * s + p.height * c) / 2;
  return {p.x - ex, p.x + ex, p.y - ey, p.y + ey};
}
Box unionOf(const WidgetPileLayout::PoseMap& map) {
  Box all{INFINITY, -INFINITY, INFINITY, -INFINITY};
  for (const auto& [id, p] : map) {
    const Box b = rotatedBox(p);
    all = {std::min(all.minX, b.minX), std::max(all.maxX, b.maxX), std::min(all.minY, b.minY),
           std::max(all.maxY, b.maxY)};
  }
  return all;
}

TEST(WidgetPileLayout, ShrinksAndCentresAPileThatIsTooWide) {
  // Tall cards in a narrow area: rotated corners reach past both sides.
  const auto list = items(9, 300, 300);
  const auto result = poses(list, sceneSnapshot(0, 0), {100, 40});
  const Box box = unionOf(result);
  EXPECT_NEAR(box.maxX - box.minX, 94, 1e-9);
  EXPECT_NEAR((box.minX + box.maxX) / 2, 50, 1e-9);
  EXPECT_NEAR(box.minY, 3, 1e-9);
  // The area's height is not consulted: the pile stays taller than 40 points.
  EXPECT_GT(box.maxY, 40);
}

TEST(WidgetPileLayout, RecentresWithoutScalingWhenACornerPokesOut) {
  // W = 100: cell 33.3; a 40-point material gives a 30-point card whose centre is
  // pushed right to 18 so that its unrotated left edge is 3 from the left. Its tilt
  // (id 1: -6 degrees) then pokes a corner left of 3, so the pile is re-centred.
  const auto result = poses({material(1, 0, 40, 40)}, sceneSnapshot(0, 0), {100, 100});
  const WidgetPose p = result.at(idNumber(1));
  const double angle = -6 * std::numbers::pi / 180;
  const double extent = (30 * std::cos(std::abs(angle)) + 30 * std::sin(std::abs(angle))) / 2;
  expectNear(p, pose(50, 3 + extent, 30, 30, angle, 0), "re-centred card");

  // An untilted card that fits stays exactly where the grid put it.
  WidgetMaterial flat = material(1, 0, 40, 40);
  flat.id = *Uuid::parse("E621E1F8-C36C-495A-93FC-0C247A3E6E5F");  // tilt 0
  expectNear(poses({flat}, sceneSnapshot(0, 0), {100, 100}).at(flat.id), pose(18, 18, 30, 30, 0, 0), "untouched card");
}

TEST(WidgetPileLayout, IsTheSameOnEveryCall) {
  const auto list = items(40, 120, 90);
  const WidgetSnapshot snapshot = sceneSnapshot(400, 300, {{idText(3), pose(5, 5, 5, 5, 0.1, 2)}});
  EXPECT_EQ(poses(list, snapshot, {338, 158}), poses(list, snapshot, {338, 158}));
}

TEST(WidgetPileLayout, GivesOnePosePerDistinctId) {
  std::vector<WidgetMaterial> list = items(3);
  list.push_back(list[1]);
  const auto result = poses(list, sceneSnapshot(300, 200, {{idText(9), pose(0, 0, 1, 1, 0, 4)}}), {300, 200});
  ASSERT_EQ(result.size(), 3u);
  EXPECT_EQ(result.at(idNumber(2)).z, 3 + 5) << "the later duplicate's place, lifted once";
}

}  // namespace
}  // namespace stowpad
