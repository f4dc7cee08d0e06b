/*
 * Builds widget views from hand-made box entries and checks the resulting node tree, looking nodes
 * up by kind or by identity, and finally checks a painted surface. Entries come from entryWith, or
 * from arrivalEntry when a card has to fall in. Tests that check positions fill in the snapshot's
 * scene size and poses before calling buildWidgetView, since the view is computed from the entry
 * as it stands at that call. Poses measure y upwards from the bottom of the canvas while node
 * frames measure it downwards, so expected vertical positions and angles are flipped.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "rendered_pile.hpp"
#include "view_json.hpp"
#include "view_painter.hpp"
#include "view_tree.hpp"
#include "widget_catalog.hpp"
#include "widget_fixtures.hpp"

namespace stowpad::widget {
namespace {

using namespace testing;

// Returns the texts of the header's direct children in tree order, so one comparison covers
// wording, order and the absence of extra items. A symbol appears by its name, such as star.fill.
// The view must contain a header node, because the pointer is used without a check.
std::vector<std::string> headerTexts(const WidgetView& view) {
  std::vector<std::string> texts;
  const ViewNode* header = findNode(view.root, "header");
  for (const ViewNode& child : header->children) texts.push_back(child.text);
  return texts;
}

// Keeps the filter in the entry and also applies it to the snapshot, so the header wording and the
// remaining materials agree. The snapshot starts with no poses and a scene size of 0 by 0.
BoxEntry entryWith(std::vector<WidgetMaterial> materials, WidgetBoxFilter filter = {}) {
  BoxEntry entry;
  entry.filter = filter;
  entry.snapshot = snapshotOf(std::move(materials)).filtered(filter);
  return entry;
}

TEST(WidgetViewTest, EmptyBoxShowsNoMatchingMaterialsUnderToday) {
  const WidgetView view = buildWidgetView(entryWith({}), ViewEnvironment{});
  const ViewNode* empty = findNode(view.root, "empty");
  ASSERT_NE(empty, nullptr);
  EXPECT_EQ(empty->text, "No matching materials");
  EXPECT_EQ(empty->fontSize, 12);
  EXPECT_EQ(headerTexts(view), (std::vector<std::string>{"Today", "0 items"}));
  EXPECT_EQ(findIdentity(view.root, "title")->fontSize, 18);
  EXPECT_EQ(view.url, "stowpad://open");
  EXPECT_EQ(view.root.accessibilityLabel, "Open Stowpad");
}

TEST(WidgetViewTest, HeaderNamesScopeStarTypeCountAndSource) {
  WidgetMaterial m = material(1, "Photo", "screenshot");
  m.origin = "clipboard";
  m.favorite = true;
  // The material has to pass this filter for the count to read "1 item", so the screenshot
  // category must count as an image. The last value, "all", is what turns "Today" into "All
  // files".
  WidgetBoxFilter filter{"clipboard", "image", true, "all"};
  ViewEnvironment small;
  small.family = WidgetFamily::small;
  small.width = small.height = 170;
  const WidgetView view = buildWidgetView(entryWith({m}, filter), small);
  EXPECT_EQ(headerTexts(view), (std::vector<std::string>{"All files", "Images", "star.fill", "1 item",
                                                         "\u00B7 Copied content"}));
  const ViewNode* title = findIdentity(view.root, "title");
  EXPECT_EQ(title->fontSize, 16);
  EXPECT_EQ(title->fontWeight, 500);
  EXPECT_EQ(title->frame.x, 12);
  EXPECT_EQ(title->frame.y, 9);
  const ViewNode* type = findIdentity(view.root, "type");
  // The type label is right-aligned: its right edge lies at 170 - 12 = 158, mirroring the title's
  // left margin of 12.
  EXPECT_NEAR(type->frame.x + type->frame.width, 170 - 12, 1e-9);
  const ViewNode* star = findIdentity(view.root, "favorites");
  EXPECT_LT(star->frame.x + star->frame.width, type->frame.x);
  EXPECT_FALSE(findNode(view.root, "header")->hitTesting);
  const ViewNode* source = findIdentity(view.root, "source");
  const ViewNode* count = findIdentity(view.root, "count");
  EXPECT_NEAR(source->frame.x, count->frame.x + count->frame.width + 5, 1e-9);
}

TEST(WidgetViewTest, SimplifiedChineseCatalogAndEnglishFallback) {
  BoxEntry entry = entryWith({material(1), material(2)});
  entry.snapshot.language = "zh-Hans";
  EXPECT_EQ(headerTexts(buildWidgetView(entry, ViewEnvironment{})), (std::vector<std::string>{"今天", "2 项"}));
  // There is no French catalog, so the texts fall back to English. The language is read at each
  // build, which lets the same entry serve both cases.
  entry.snapshot.language = "fr";
  EXPECT_EQ(headerTexts(buildWidgetView(entry, ViewEnvironment{})), (std::vector<std::string>{"Today", "2 items"}));
  EXPECT_EQ(WidgetCatalog::forLanguage("zh_CN").language(), "zh-Hans");
  // Traditional Chinese gets the English fallback, not the simplified texts.
  EXPECT_EQ(WidgetCatalog::forLanguage("zh-Hant").language(), "en");
}

TEST(WidgetViewTest, CardsFollowLayoutWithIdentityAndZOrder) {
  WidgetMaterial m = material(7, "Shopping list");
  BoxEntry entry = entryWith({m});
  entry.snapshot.sceneWidth = 354;
  entry.snapshot.sceneHeight = 160;
  // The pose holds centre x, centre y, width, height, angle and stacking order, with y = 0 putting
  // half the card below the canvas.
  entry.snapshot.poses[m.id.string()] = {50, 0, 40, 20, 0.5, 3};
  const WidgetView view = buildWidgetView(entry, ViewEnvironment{});
  std::vector<const ViewNode*> cards;
  collectNodes(view.root, "card", cards);
  ASSERT_EQ(cards.size(), 1u);
  const ViewNode& card = *cards[0];
  EXPECT_EQ(card.identity, m.id.string());
  // y = 0 lies on the bottom edge of the canvas (5 + 160).
  EXPECT_NEAR(card.frame.midX(), 5 + 50, 1e-9);
  EXPECT_NEAR(card.frame.midY(), 165, 1e-9);
  // Flipping the y axis reverses the sense of rotation, so a pose angle of 0.5 becomes -0.5 in the
  // view.
  EXPECT_NEAR(card.rotation, -0.5, 1e-12);
  EXPECT_EQ(card.zIndex, 3);
  EXPECT_EQ(card.accessibilityLabel, "Shopping list");
  // The snapshot has no replay, so no card counts as arriving.
  EXPECT_FALSE(card.transition);
  const ViewNode* face = findNode(card, "textCard");
  ASSERT_NE(face, nullptr);
  EXPECT_EQ(face->children[0].text, "Shopping list");
  EXPECT_EQ(face->children[0].lineLimit, 4);
  EXPECT_EQ(face->children[0].fontSize, 8);
}

// Two cards at rest, of which only the second is listed as arriving in the replay.
BoxEntry arrivalEntry() {
  WidgetMaterial a = material(1);
  WidgetMaterial b = material(2);
  BoxEntry entry = entryWith({a, b});
  entry.snapshot.sceneWidth = 354;
  entry.snapshot.sceneHeight = 160;
  entry.snapshot.poses[a.id.string()] = {100, 40, 100, 60, 0.1, 1};
  entry.snapshot.poses[b.id.string()] = {200, 40, 100, 60, -0.1, 2};
  // The poses must be filled in first, because fallingReplay looks each id up in them and throws
  // when one is absent.
  entry.snapshot.replay = fallingReplay(entry.snapshot.poses, {b.id.string()}, 20000);
  return entry;
}

TEST(WidgetViewTest, ArrivingCardGetsEntranceTransitionAndAnimation) {
  const BoxEntry entry = arrivalEntry();
  const WidgetView view = buildWidgetView(entry, ViewEnvironment{});
  const std::string b = idNumber(2).string();
  // An arriving card's identity is its own id followed by the replay's id (999), so it differs
  // from the identity the same card has without a replay.
  const ViewNode* arriving = findIdentity(view.root, b + idNumber(999).string());
  ASSERT_NE(arriving, nullptr);
  ASSERT_TRUE(arriving->transition);
  const WidgetPose entrance = *entry.snapshot.replay->visibleEntrance(b, 160, 1);
  EXPECT_NEAR(arriving->transition->dx, entrance.x - 200, 1e-9);
  // View y is 165 minus pose y, so the offset from rest is (165 - entrance.y) - (165 - 40) = 40 -
  // entrance.y. An entrance higher than 40 therefore gives a negative dy.
  EXPECT_NEAR(arriving->transition->dy, 40 - entrance.y, 1e-9);
  EXPECT_NEAR(arriving->transition->turn, -0.1 - entrance.angle, 1e-9);
  EXPECT_LT(arriving->transition->dy, 0);  // it comes from above
  // The card already in place keeps its plain id.
  EXPECT_NE(findIdentity(view.root, idNumber(1).string()), nullptr);
  ASSERT_TRUE(view.animation);
  EXPECT_EQ(*view.animation, *entry.snapshot.replay->fallTiming());
  EXPECT_EQ(view.animationValue, entry.snapshot.replay->arrivingIDs);
  EXPECT_NE(viewJson(view).find("\"transition\":{\"insertion\""), std::string::npos);
}

TEST(WidgetViewTest, ReduceMotionRemovesTransitionsAndAnimation) {
  ViewEnvironment environment;
  environment.reduceMotion = true;
  const WidgetView view = buildWidgetView(arrivalEntry(), environment);
  std::vector<const ViewNode*> cards;
  collectNodes(view.root, "card", cards);
  ASSERT_EQ(cards.size(), 2u);
  for (const ViewNode* card : cards) {
    EXPECT_FALSE(card->transition);
    // 36 characters is one UUID string. With the replay's id appended it would be 72, so this
    // shows that the arriving card also falls back to its plain identity.
    EXPECT_EQ(card->identity.size(), 36u);
  }
  EXPECT_FALSE(view.animation);
}

TEST(WidgetViewTest, ChangeMotionStartsAtEntranceAndEndsAtRest) {
  const BoxEntry after = arrivalEntry();
  BoxEntry before = after;
  // Without the replay, card 2 has its plain id in the earlier view. Its longer identity exists
  // only in the later one, which makes it an insertion there.
  before.snapshot.replay.reset();
  const WidgetView viewBefore = buildWidgetView(before, ViewEnvironment{});
  const WidgetView viewAfter = buildWidgetView(after, ViewEnvironment{});
  const std::string identity = idNumber(2).string() + idNumber(999).string();
  const auto start = changeMotion(viewBefore, viewAfter, 0);
  // At progress 0 the card is displaced by its full transition offset; at progress 1 the offset
  // has shrunk to nothing.
  EXPECT_NEAR(start.at(identity).dy, findIdentity(viewAfter.root, identity)->transition->dy, 1e-9);
  const auto end = changeMotion(viewBefore, viewAfter, 1);
  EXPECT_NEAR(end.at(identity).dx, 0, 1e-12);
  EXPECT_DOUBLE_EQ(timingCurve(0.2, 1.1, 0), 0);
  EXPECT_DOUBLE_EQ(timingCurve(0.2, 1.1, 1), 1);
}

// A scheme must start with a letter and may continue with letters, digits, plus, minus and dot.
// Anything else yields an empty result instead of a URL.
TEST(WidgetViewTest, SchemeMustBeValid) {
  EXPECT_EQ(widgetURL("stowpad"), "stowpad://open");
  EXPECT_EQ(widgetURL("x-stow.pad+1"), "x-stow.pad+1://open");
  EXPECT_FALSE(widgetURL(""));
  EXPECT_FALSE(widgetURL("1stow"));
  EXPECT_FALSE(widgetURL("stow pad"));
  EXPECT_FALSE(widgetURL("a;rm -rf"));
}

TEST(WidgetViewTest, PicturesOnlyUnderTheSharedFolder) {
  stowpad::testing::TempDir temp;
  const std::string shared = temp / "MediumBox";
  std::filesystem::create_directories(shared + "/Pictures");
  writePicture(shared + "/Pictures/a.png", 40, 30, 1, 0, 0);
  // This picture really exists, so the two materials pointing at it are turned down for where it
  // lies, not because the file is absent.
  writePicture(temp / "outside.png", 40, 30, 1, 0, 0);
  WidgetMaterial inside = material(1, "inside", "image");
  inside.image = "Pictures/a.png";
  WidgetMaterial escaping = material(2, "escaping", "image");
  escaping.image = "../outside.png";
  WidgetMaterial absolute = material(3, "absolute", "image");
  absolute.image = temp / "outside.png";
  WidgetMaterial missing = material(4, "missing", "image");
  missing.image = "Pictures/none.png";
  ViewEnvironment environment;
  environment.sharedFolder = shared;
  const WidgetView view = buildWidgetView(entryWith({inside, escaping, absolute, missing}), environment);
  std::vector<const ViewNode*> pictures;
  std::vector<const ViewNode*> texts;
  collectNodes(view.root, "picture", pictures);
  collectNodes(view.root, "textCard", texts);
  ASSERT_EQ(pictures.size(), 1u);
  EXPECT_EQ(pictures[0]->picture, shared + "/Pictures/a.png");
  EXPECT_TRUE(pictures[0]->fullColour);
  // The escaping, absolute and missing pictures each become a text card, so no material disappears
  // from the view.
  EXPECT_EQ(texts.size(), 3u);
  environment.renderingMode = RenderingMode::vibrant;
  const WidgetView vibrant = buildWidgetView(entryWith({inside}), environment);
  EXPECT_FALSE(findNode(vibrant.root, "picture")->fullColour);
  EXPECT_EQ(findIdentity(vibrant.root, "count")->colour.red, 0);
}

TEST(WidgetViewTest, PaintsAtTwiceThePointSize) {
  WidgetMaterial m = material(1);
  BoxEntry entry = entryWith({m});
  entry.snapshot.sceneWidth = 354;
  entry.snapshot.sceneHeight = 160;
  entry.snapshot.poses[m.id.string()] = {177, 30, 100, 60, 0, 1};
  const WidgetView view = buildWidgetView(entry, ViewEnvironment{});
  ViewPainter painter;
  SurfaceHandle surface = painter.paint(view, 2);
  ASSERT_TRUE(surface);
  // The default environment is 364 by 170 points, which at scale 2 gives 728 by 340 pixels.
  EXPECT_EQ(cairo_image_surface_get_width(surface.get()), 728);
  EXPECT_EQ(cairo_image_surface_get_height(surface.get()), 340);
  // Outside the rounded corner: transparent. The card near the bottom centre: white.
  EXPECT_EQ(pixel(surface.get(), 1, 1) >> 24, 0u);
  // The sample is pixel (284, 310), or point (142, 155). The card's centre is x = 5 + 177 = 182,
  // so it spans 132 to 232 across and 105 to 165 down, and the sample falls inside it.
  EXPECT_EQ(pixel(surface.get(), 364 - 80, 340 - 2 * (5 + 10)), 0xFFFFFFFFu);
  // The background's bottom is a little darker than white.
  const std::uint32_t floor = pixel(surface.get(), 20, 330);
  // The low byte is the blue channel. Point (10, 165) is well left of the card, so only the
  // background is measured.
  EXPECT_LT(floor & 0xFF, 0xFFu);
  EXPECT_GT(floor & 0xFF, 0xF0u);
}

}  // namespace
}  // namespace stowpad::widget
