// The box's living pile without a display: fixed steps, seeded arrivals.
#include "box_scene.hpp"

#include <gtest/gtest.h>

#include <random>

#include "stowpad/motion/pile_arrival.hpp"

namespace stowpad::box {
namespace {

constexpr Size kContent{592.72, 442.72};  // a medium box less its rim
// A fixed seed makes the arrivals repeatable, so a failure here can be run again with the same
// pile.
constexpr std::uint64_t kSeed = 41;

std::vector<BoxMaterial> cards(std::size_t count, Size size = kTextCardSize) {
  std::vector<BoxMaterial> out;
  for (std::size_t i = 0; i < count; ++i) {
    BoxMaterial material;
    // The ids are new on each call, so two calls give cards that a scene treats as different
    // materials.
    material.id = Uuid::random();
    material.name = "card " + std::to_string(i);
    material.category = CaptureCategory::text;
    material.cardSize = size;
    out.push_back(material);
  }
  return out;
}

// Advances the scene by frames of 1/60 s from `time` until it rests (or
// `limit` seconds pass); returns the time reached.
double runUntilRest(BoxScene& scene, double time, double limit = 30) {
  const double end = time + limit;
  while (time < end) {
    time += 1.0 / 60;
    if (!scene.advance(time)) break;
  }
  return time;
}

// Every card's drawn frame lies in the content area's columns and above its floor.
void expectInside(const BoxScene& scene, double tolerance = 1.5) {
  const Size content = scene.world().content();
  const std::vector<Rect> frames = scene.world().cardFrames();
  ASSERT_EQ(frames.size(), scene.world().cardCount());
  for (const Rect& frame : frames) {
    EXPECT_GE(frame.minX(), -tolerance);
    EXPECT_LE(frame.maxX(), content.width + tolerance);
    EXPECT_GE(frame.minY(), -tolerance);
  }
}

TEST(BoxScene, CardsStartWherePileArrivalSays) {
  BoxScene scene(kContent, {.seed = kSeed});
  const std::vector<BoxMaterial> materials = cards(5);
  // The scene is not advanced after this, so the poses read below are the starting ones, before
  // gravity has acted.
  scene.show(materials, 0, BoxScene::Entry::falling, Timestamp{0});

  std::vector<Size> sizes(materials.size(), kTextCardSize);
  // Must have the same type and seed as the scene's generator; the positions depend on the
  // sequence of numbers drawn.
  std::mt19937_64 generator(kSeed);  // the first arrival's generator
  const std::vector<Point> expected = PileArrival::positions(std::span<const Size>(sizes), kContent, 1.0, generator);
  for (std::size_t i = 0; i < materials.size(); ++i) {
    const std::optional<CardPose> pose = scene.world().pose(materials[i].id);
    ASSERT_TRUE(pose);
    EXPECT_NEAR(pose->centre.x, expected[i].x, 1e-3) << i;
    EXPECT_NEAR(pose->centre.y, expected[i].y, 1e-3) << i;
    EXPECT_GT(pose->centre.y, kContent.height) << "cards start above the visible area";
  }
}

TEST(BoxScene, TheSameSeedGivesTheSamePile) {
  std::vector<BoxMaterial> materials = cards(12);
  auto run = [&] {
    // A new scene for each run, while the materials are shared: the same ids, sizes and order go
    // in, so the seed is the same and nothing is left over from the first run.
    BoxScene scene(kContent, {.seed = kSeed});
    scene.show(materials, 0, BoxScene::Entry::falling, Timestamp{0});
    runUntilRest(scene, 0);
    return scene.world().poses();
  };
  const std::vector<CardPose> first = run();
  const std::vector<CardPose> second = run();
  ASSERT_EQ(first.size(), second.size());
  for (std::size_t i = 0; i < first.size(); ++i) {
    // Compared without tolerance, because identical steps from an identical start must give
    // identical numbers.
    EXPECT_EQ(first[i].centre, second[i].centre) << i;
    EXPECT_EQ(first[i].angle, second[i].angle) << i;
  }
}

TEST(BoxScene, FallingCardsSettleInsideTheContentArea) {
  BoxScene scene(kContent, {.seed = kSeed});
  scene.show(cards(18), 0, BoxScene::Entry::falling, Timestamp{0});
  const double time = runUntilRest(scene, 0);
  // A pile that settles ends the loop early; reaching 30 means the limit ran out.
  EXPECT_LT(time, 30) << "the pile never came to rest";
  EXPECT_TRUE(scene.world().isAtRest());
  expectInside(scene);
  // Covers the top edge, which expectInside leaves open.
  for (const CardPose& pose : scene.world().poses()) EXPECT_LT(pose.centre.y, kContent.height) << "a card rests above the box";
}

TEST(BoxScene, NoCardEscapesAViolentShake) {
  BoxScene scene(kContent, {.seed = kSeed, .sensitivity = 1.5});
  scene.show(cards(40), 0, BoxScene::Entry::settled, Timestamp{0});
  ASSERT_TRUE(scene.world().isAtRest());
  // Strokes of 200 points every 25 ms, horizontally and vertically, for 3 s.
  double time = 1;
  for (int n = 0; n < 120; ++n) {
    time += 0.025;
    // The window alternates between a far point and the origin: for n = 0 to 3 it goes to (200,
    // 200), (0, 0), (200, 0), (0, 0), so diagonal strokes take turns with horizontal ones. The 120
    // strokes of 0.025 s make the 3 s.
    const double side = (n % 2 == 0) ? 200 : 0;
    scene.windowMoved(Point{side, n % 4 < 2 ? side : 0}, time);
    scene.advance(time);
  }
  // The cards are given time to come down first, since one still in flight says nothing about
  // whether it was kept in.
  runUntilRest(scene, time);
  expectInside(scene);
  // The count catches a card dropped from the world, which the frame checks alone would not
  // notice.
  EXPECT_EQ(scene.world().cardCount(), 40u);
}

TEST(BoxScene, WindowMovesSetTheCardsMoving) {
  BoxScene scene(kContent, {.seed = kSeed});
  scene.show(cards(6), 0, BoxScene::Entry::settled, Timestamp{0});
  const std::vector<CardPose> before = scene.world().poses();
  double time = 1;
  for (int n = 0; n < 10; ++n) {
    time += 1.0 / 60;
    // The first call reports position 0 and merely gives the scene something to measure from.
    // Later ones move 8 points per 1/60 s, or 480 points per second.
    const PileMotion::Sample sample = scene.windowMoved(Point{n * 8.0, 0}, time);
    if (n > 0) {
      EXPECT_TRUE(sample.moved);
    }
    scene.advance(time);
  }
  EXPECT_FALSE(scene.world().isAtRest());
  // Moving the box right leaves the cards behind: they slide left inside it.
  double shift = 0;
  const std::vector<CardPose> after = scene.world().poses();
  // The sum of the horizontal velocities is used because single cards may bounce the other way off
  // a wall or a neighbour.
  for (std::size_t i = 0; i < after.size(); ++i) shift += after[i].velocity.dx;
  EXPECT_LT(shift, 0);
}

TEST(BoxScene, ACrowdedPileShrinksWhenShakenAndGrowsBackWithRoom) {
  const Size small{472.72, 351.72};
  BoxScene scene(small, {.seed = kSeed, .sensitivity = 1.5});
  // Enough cards to crowd this smaller box, so that a shake has a reason to shrink them.
  std::vector<BoxMaterial> materials = cards(110);
  scene.show(materials, 0, BoxScene::Entry::settled, Timestamp{0});
  scene.advance(0);
  scene.advance(0.5);  // measured at rest once
  // Being crowded is not enough by itself: while the pile has not been shaken, the cards keep
  // their full size.
  ASSERT_DOUBLE_EQ(scene.world().scale(), 1);
  // Shake: 60-point strokes every 0.1 s give repeated shake events.
  double time = 1;
  for (int n = 0; n < 40; ++n) {
    time += 0.1;
    // Each change of side is 60 points in 0.1 s, and 40 of them reverse direction again and again
    // for 4 s.
    scene.windowMoved(Point{n % 2 == 0 ? 0.0 : 60.0, 0}, time);
    scene.advance(time);
  }
  time = runUntilRest(scene, time);
  const double shrunk = scene.world().scale();
  EXPECT_LT(shrunk, 1) << "a crowded pile did not shrink";
  // However crowded the pile, the cards must not shrink below this limit.
  EXPECT_GE(shrunk, PilePacking::minimumScale);

  // Keeps the first four cards, so 106 leave and the rest have ample room.
  materials.resize(4);
  scene.show(materials, time, BoxScene::Entry::falling, Timestamp{0});
  // Growing back may take more than one rest, so the scene is woken and settled up to 20 times,
  // each time a little later, until the scale is 1 again.
  for (int rest = 0; rest < 20 && scene.world().scale() < 1; ++rest) time = runUntilRest(scene, time + 0.1);
  EXPECT_DOUBLE_EQ(scene.world().scale(), 1) << "the pile did not grow back";
}

TEST(BoxScene, RemovedMaterialsLeaveAndNewOnesFallIn) {
  BoxScene scene(kContent, {.seed = kSeed});
  std::vector<BoxMaterial> materials = cards(4);
  scene.show(materials, 0, BoxScene::Entry::settled, Timestamp{0});
  const Uuid gone = materials[1].id;
  materials.erase(materials.begin() + 1);
  const std::vector<BoxMaterial> extra = cards(1);
  materials.push_back(extra[0]);
  // The list handed over is the full new content, not a difference: the missing card leaves, the
  // three already there stay, and just the added one is returned.
  const std::vector<Uuid> entering = scene.show(materials, 1, BoxScene::Entry::falling, Timestamp{0});
  EXPECT_EQ(entering, std::vector<Uuid>{extra[0].id});
  EXPECT_FALSE(scene.world().hasCard(gone));
  EXPECT_EQ(scene.world().cardCount(), 4u);
}

TEST(BoxScene, AnArrivalIsRecordedAsTheWidgetsReplay) {
  BoxScene scene(kContent, {.seed = kSeed});
  scene.show(cards(3), 0, BoxScene::Entry::settled, Timestamp{0});
  const std::vector<BoxMaterial> arriving = cards(1);
  // Starts from what the scene already shows, because leaving those cards out of the list would
  // remove them.
  std::vector<BoxMaterial> all = scene.materials();
  all.push_back(arriving[0]);
  scene.show(all, 1, BoxScene::Entry::falling, Timestamp{100});
  runUntilRest(scene, 1);
  const std::vector<WidgetMotionReplay> falls = scene.takeRecordedFalls();
  // The settled cards from the first call leave no recording, so the single fall belongs to the
  // new card.
  ASSERT_EQ(falls.size(), 1u);
  const WidgetMotionReplay& fall = falls[0];
  const std::string id = arriving[0].id.string();
  ASSERT_TRUE(fall.arrivingIDs);
  EXPECT_EQ(*fall.arrivingIDs, std::vector<std::string>{id});
  ASSERT_GE(fall.frames.size(), 10u);
  EXPECT_EQ(fall.frames.front().time, 0);
  // Frames are timed from the start of the fall, not from the scene's clock, which stood at 1 when
  // the card entered.
  EXPECT_NEAR(fall.frames[1].time, 1.0 / 60, 1e-9);
  EXPECT_GT(fall.frames.front().poses.at(id).y, kContent.height);
  const WidgetPose rest = fall.frames.back().poses.at(id);
  // One card joining three on the floor should come to rest in the lower half of the box.
  EXPECT_LT(rest.y, kContent.height / 2) << "the recording ends where the card rests";
  // The widget finds a fall in it to time its replay by.
  EXPECT_TRUE(fall.fallTiming());
  EXPECT_TRUE(fall.visibleEntrance(id, kContent.height, 1));
}

TEST(BoxScene, TheBoxWobblesOnceTheArrivalLands) {
  BoxScene scene(kContent, {.seed = kSeed});
  scene.show(cards(2), 0, BoxScene::Entry::falling, Timestamp{0});
  double time = 0;
  double largest = 0;
  while (time < 4) {
    time += 1.0 / 60;
    scene.advance(time);
    // The largest offset is kept, because the wobble is brief and the exact frame in which it
    // peaks does not matter.
    largest = std::max(largest, scene.settleOffset(time).length());
  }
  EXPECT_GT(largest, 0.5);
  // Exactly zero, not merely small, so the box ends up where it was before the wobble.
  EXPECT_EQ(scene.settleOffset(time), Vector{}) << "the wobble ends";

  BoxScene calm(kContent, {.seed = kSeed, .reducedMotion = true});
  calm.show(cards(2), 0, BoxScene::Entry::falling, Timestamp{0});
  for (time = 0; time < 4; time += 1.0 / 60) {
    calm.advance(time);
    // With reduced motion the offset must stay zero in each frame, including the landing that set
    // off the wobble above.
    EXPECT_EQ(calm.settleOffset(time), Vector{});
  }
}

}  // namespace
}  // namespace stowpad::box

namespace stowpad::box {
namespace {

// A box opening on a full pile must stop drawing frames soon after.
TEST(BoxScene, ASlowFrameRunsABoundedNumberOfStepsAndDropsTheRest) {
  BoxScene scene(kContent, {.seed = kSeed});
  scene.show(cards(3), 0, BoxScene::Entry::falling, Timestamp{0});
  // Sets the scene's clock first, so that the next call measures a gap of exactly 0.2 s.
  scene.advance(0);
  // Steps are counted from here, leaving out what the arrival or the first frame may have run.
  const std::uint64_t before = scene.steps();
  scene.advance(0.2);  // a frame late by 24 fixed steps
  EXPECT_EQ(scene.steps() - before, static_cast<std::uint64_t>(BoxScene::kMostStepsPerFrame));
  // The dropped backlog is not replayed by the next, timely frame.
  scene.advance(0.2 + 1.0 / 60);
  // At 24 steps in 0.2 s, a step is 1/120 s, so a frame of 1/60 s needs two. A kept backlog would
  // make the number larger.
  EXPECT_EQ(scene.steps() - before, static_cast<std::uint64_t>(BoxScene::kMostStepsPerFrame) + 2);
}

TEST(BoxScene, AFullPileComesToRestAndStaysThere) {
  BoxScene scene(kContent, {.seed = 1});
  scene.show(cards(29), 0, BoxScene::Entry::settled, Timestamp{0});
  double time = 0;
  int frames = 0;
  while (scene.advance(time += 1.0 / 60) && frames < 600) ++frames;
  // 600 frames of 1/60 s allow 10 s; the loop stops there, so a restless pile fails the test
  // instead of hanging it.
  EXPECT_LT(frames, 600) << "the pile never rests";
  // A whole second later there must still be nothing to draw, so rest is not just a pause between
  // two movements.
  EXPECT_FALSE(scene.advance(time + 1)) << "a resting pile stays at rest";
}

}  // namespace
}  // namespace stowpad::box
