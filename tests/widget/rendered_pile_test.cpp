/*
 * Checks how a large pile of cards is flattened into bitmaps, so that the view places a few layers
 * instead of many cards. Entries are built by hand and passed to the renderer, which returns null
 * when no pile applies, or layers from bottom to top: images for runs of resting cards and
 * separate layers for moving ones. The pixel tests read the bitmap back, and the last test stores
 * the pile in its entry before building the view, which takes it from there.
 */
#include <gtest/gtest.h>

#include "rendered_pile.hpp"
#include "view_tree.hpp"
#include "widget_fixtures.hpp"

namespace stowpad::widget {
namespace {

using namespace testing;

// Materials get the ids 1 to `count` and no poses, so the renderer has to lay the pile out itself
// unless a test adds poses.
BoxEntry pileEntry(int count) {
  std::vector<WidgetMaterial> materials;
  for (int i = 0; i < count; ++i) materials.push_back(material(i + 1));
  BoxEntry entry;
  entry.snapshot = snapshotOf(std::move(materials));
  return entry;
}

constexpr RenderedPile::Size kCanvas{354, 160};

TEST(RenderedPileTest, NeedsMoreThan24Items) {
  PileRenderer renderer;
  EXPECT_EQ(renderer.make(pileEntry(24), kCanvas, std::nullopt), nullptr);
  const auto pile = renderer.make(pileEntry(25), kCanvas, std::nullopt);
  ASSERT_NE(pile, nullptr);
  ASSERT_EQ(pile->layers.size(), 1u);
  // The synthetic pile's z follows the selection: the first material is at the bottom.
  EXPECT_EQ(RenderedPile::layerID(pile->layers[0]), idNumber(1));
  const auto& image = std::get<RenderedPile::ImageLayer>(pile->layers[0]);
  // Bitmaps have two pixels per point: 354x160 points become 708x320 pixels, while `size` stays in
  // points.
  EXPECT_EQ(cairo_image_surface_get_width(image.bitmap.get()), 708);
  EXPECT_EQ(cairo_image_surface_get_height(image.bitmap.get()), 320);
  EXPECT_EQ(cairo_image_surface_get_format(image.bitmap.get()), CAIRO_FORMAT_ARGB32);
  EXPECT_EQ(pile->size.width, 354);
}

TEST(RenderedPileTest, EmptyOrOversizedCanvasGivesNoPile) {
  PileRenderer renderer;
  EXPECT_EQ(renderer.make(pileEntry(30), {0, 160}, std::nullopt), nullptr);
  // The limit of 8192 points is inclusive: half a point more is refused, and exactly 8192 still
  // gives a pile.
  EXPECT_EQ(renderer.make(pileEntry(30), {8192.5, 100}, std::nullopt), nullptr);
  EXPECT_NE(renderer.make(pileEntry(30), {8192, 10}, std::nullopt), nullptr);
}

TEST(RenderedPileTest, FailedCaptureGivesNoPile) {
  PileRenderer renderer;
  // Stands in for a capture that fails. The empty bitmap must turn the whole result into null, not
  // into a layer without an image.
  renderer.capture = [](cairo_surface_t*) { return Bitmap(); };
  EXPECT_EQ(renderer.make(pileEntry(30), kCanvas, std::nullopt), nullptr);
}

TEST(RenderedPileTest, MovingCardsSplitRunsWithoutEmptyLayers) {
  BoxEntry entry = pileEntry(32);
  std::vector<WidgetMaterial>& items = entry.snapshot.materials;
  // The scene is as large as the canvas, so poses need no scaling.
  entry.snapshot.sceneWidth = 354;
  entry.snapshot.sceneHeight = 160;
  for (std::size_t i = 0; i < items.size(); ++i) {
    entry.snapshot.poses[items[i].id.string()] = {10.0 + static_cast<double>(i) * 10, 40, 30, 20, 0,
                                                  static_cast<double>(i)};
  }
  // Cards at z 3 and 7 move; so do the neighbours at z 20 and 21.
  std::vector<std::string> moving;
  for (int z : {3, 7, 20, 21}) moving.push_back(items[static_cast<std::size_t>(z)].id.string());
  entry.snapshot.replay = fallingReplay(entry.snapshot.poses, moving, std::nullopt);
  const auto pile = PileRenderer{}.make(entry, kCanvas, std::nullopt);
  ASSERT_NE(pile, nullptr);
  std::string kinds;
  for (const auto& layer : pile->layers) kinds += std::holds_alternative<RenderedPile::ImageLayer>(layer) ? 'i' : 'm';
  // The resting runs are z 0-2, 4-6, 8-19 and 22-31, with 3, 7, 20 and 21 moving between them. No
  // image layer stands between 20 and 21, because that run would be empty.
  EXPECT_EQ(kinds, "imimimmi");
  // An image layer is identified by the bottom card of its run, here z 4.
  EXPECT_EQ(RenderedPile::layerID(pile->layers[2]), items[4].id);
  EXPECT_EQ(std::get<RenderedPile::MovingLayer>(pile->layers[1]).pose.z, 3);
}

TEST(RenderedPileTest, EachMaterialOnceAndMissingPicturesAsWhiteTextCards) {
  BoxEntry entry = pileEntry(26);
  // The same material twice.
  entry.snapshot.materials.push_back(entry.snapshot.materials[3]);
  entry.snapshot.materials[0].image = "Pictures/missing.png";
  entry.snapshot.materials[0].category = "image";
  entry.snapshot.sceneWidth = 354;
  entry.snapshot.sceneHeight = 160;
  // Centred at (300, 140) with y pointing up, the card covers x 260-340 and y 120-160. The pixel
  // read below is 5 points inside its left and lower edges; bitmap rows count from the top, hence
  // 160 - y, doubled.
  entry.snapshot.poses[entry.snapshot.materials[0].id.string()] = {300, 140, 80, 40, 0, 0};
  stowpad::testing::TempDir temp;
  const auto pile = PileRenderer{}.make(entry, kCanvas, temp.path());
  ASSERT_NE(pile, nullptr);
  ASSERT_EQ(pile->layers.size(), 1u);
  cairo_surface_t* bitmap = std::get<RenderedPile::ImageLayer>(pile->layers[0]).bitmap.get();
  // The missing picture's card, alone in the top-right corner: white, opaque.
  EXPECT_EQ(pixel(bitmap, 2 * 265, 2 * (160 - 125)), 0xFFFFFFFFu);
}

TEST(RenderedPileTest, PicturesAreDrawnFromThumbnails) {
  stowpad::testing::TempDir temp;
  std::filesystem::create_directories(temp / "Pictures");
  writePicture(temp / "Pictures/red.png", 400, 200, 1, 0, 0);
  BoxEntry entry = pileEntry(25);
  entry.snapshot.materials[0].image = "Pictures/red.png";
  entry.snapshot.sceneWidth = 354;
  entry.snapshot.sceneHeight = 160;
  entry.snapshot.poses[entry.snapshot.materials[0].id.string()] = {300, 140, 80, 40, 0, 0};
  const auto pile = PileRenderer{}.make(entry, kCanvas, temp.path());
  ASSERT_NE(pile, nullptr);
  cairo_surface_t* bitmap = std::get<RenderedPile::ImageLayer>(pile->layers[0]).bitmap.get();
  // The card's centre, (300, 140) in points, as opaque red in ARGB order.
  EXPECT_EQ(pixel(bitmap, 600, 2 * (160 - 140)), 0xFFFF0000u);
  // Outside every card: transparent.
  EXPECT_EQ(pixel(bitmap, 700, 2), 0u);
}

TEST(RenderedPileTest, ViewScalesPileToInnerWidthOnBottomEdge) {
  BoxEntry entry = pileEntry(30);
  // Rendered at half the size the view needs, so the frame has to come out scaled by two, from
  // 177x80 to 354x160.
  entry.pile = PileRenderer{}.make(entry, {177, 80}, std::nullopt);
  ASSERT_NE(entry.pile, nullptr);
  const WidgetView view = buildWidgetView(entry, ViewEnvironment{});
  const ViewNode* layer = findNode(view.root, "imageLayer");
  ASSERT_NE(layer, nullptr);
  EXPECT_NEAR(layer->frame.width, 354, 1e-9);
  EXPECT_NEAR(layer->frame.height, 160, 1e-9);
  // The bottom edge is what is fixed: with a height of 160 the layer starts at y 5 and ends at
  // 165.
  EXPECT_NEAR(layer->frame.y + layer->frame.height, 165, 1e-9);
  EXPECT_EQ(layer->identity, idNumber(1).string());
}

}  // namespace
}  // namespace stowpad::widget
