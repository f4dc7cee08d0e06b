// Pointer events of a box mapped onto the card gestures.
#include "box_scene.hpp"

#include <gtest/gtest.h>

namespace stowpad::box {
namespace {

constexpr Size kContent{592.72, 442.72};
// Passed to release as the longest gap, in seconds, that still makes a double click; the cases
// below use about 0.1 and 0.6 to fall on either side of it.
constexpr double kInterval = 0.4;

struct Step {
  enum Kind { press, move, release, wait } kind;
  // An offset from the card's settled centre, not a position in the box; the loop adds the centre.
  Point at;
  // Seconds since the previous step, added to the clock before the event is sent.
  double dt = 0.016;
  // The click count as the windowing system would report it; the scene gets it with a press and
  // must weigh it against the time and what was pressed before.
  std::int64_t clicks = 1;
};

struct Case {
  const char* name;
  std::vector<Step> steps;
  PointerOutcome::Kind expected;
  bool onCard;  // the outcome names the card under the first press
};

// One card lying flat in the middle of the floor; the rest is empty space.
struct OneCard {
  BoxScene scene{kContent, {.seed = 3}};
  Uuid id = Uuid::random();
  Point centre;
  // The card goes straight into the world, without an arrival. It is 80 high, so a centre at y 40
  // puts its lower edge on the floor at 0. The centre is read after settling, because the pile may
  // still shift the card a little.
  OneCard() {
    BoxMaterial material;
    material.id = id;
    material.cardSize = {120, 80};
    scene.world().addCard(id, material.cardSize, Point{kContent.width / 2, 40});
    scene.settle();
    centre = scene.world().pose(id)->centre;
  }
};

TEST(BoxPointer, MapsPointerEventsOntoGestures) {
  const Point c{0, 0};  // offsets from the card's centre
  // With the card's centre near (296, 40), this lands near (46, 340): inside the content area, yet
  // far outside the card's half width of 60.
  const Point blank{-250, 300};
  const std::vector<Case> cases = {
      {"press and release in place opens", {{Step::press, c}, {Step::release, c}}, PointerOutcome::Kind::open, true},
      {"4.9 points of travel is still a click",
       {{Step::press, c}, {Step::move, {4.9, 0}}, {Step::release, {4.9, 0}}},
       PointerOutcome::Kind::open, true},
      {"5 points of travel is a drag",
       {{Step::press, c}, {Step::move, {5, 0}}, {Step::release, {5, 0}}},
       PointerOutcome::Kind::thrown, true},
      {"a drag that comes back is still a drag",
       {{Step::press, c}, {Step::move, {30, 0}}, {Step::move, c}, {Step::release, c}},
       PointerOutcome::Kind::thrown, true},
      {"a click on empty space does nothing",
       {{Step::press, blank}, {Step::release, blank}},
       PointerOutcome::Kind::none, false},
      {"a double click on empty space asks for a note",
       {{Step::press, blank}, {Step::release, blank}, {Step::press, blank, 0.1, 2}, {Step::release, blank}},
       PointerOutcome::Kind::noteField, false},
      {"a slow second click is no double click",
       {{Step::press, blank}, {Step::release, blank}, {Step::press, blank, 0.6, 2}, {Step::release, blank}},
       PointerOutcome::Kind::none, false},
      {"a second press reported as a first click starts anew",
       {{Step::press, blank}, {Step::release, blank}, {Step::press, blank, 0.1, 1}, {Step::release, blank}},
       PointerOutcome::Kind::none, false},
      {"a click on a card in between cancels the double click",
       {{Step::press, blank}, {Step::release, blank}, {Step::press, c}, {Step::release, c},
        {Step::press, blank, 0.05, 2}, {Step::release, blank}},
       PointerOutcome::Kind::none, false},
  };
  for (const Case& test : cases) {
    // A new scene for each case, so that a remembered click or a thrown card cannot affect the
    // next one.
    OneCard box;
    double time = 1;
    PointerOutcome last;
    for (const Step& step : test.steps) {
      time += step.dt;
      const Point p{box.centre.x + step.at.x, box.centre.y + step.at.y};
      switch (step.kind) {
        case Step::press: box.scene.press(p, time, step.clicks); break;
        case Step::move: box.scene.pointerMoved(p, time); break;
        // Each release overwrites the last, so a case with several clicks is judged by its final
        // release.
        case Step::release: last = box.scene.release(p, time, kInterval); break;
        case Step::wait: break;
      }
      box.scene.advance(time);
    }
    EXPECT_EQ(last.kind, test.expected) << test.name;
    // Outcomes on empty space have no card to name, so their id is left unchecked.
    if (test.onCard) {
      EXPECT_EQ(last.id, box.id) << test.name;
    }
  }
}

TEST(BoxPointer, AFastDragThrowsTheCard) {
  OneCard box;
  double time = 1;
  Point p = box.centre;
  box.scene.press(p, time, 1);
  for (int n = 0; n < 8; ++n) {
    time += 1.0 / 60;
    // Eight such moves carry the card 80 points, well past the 5 that turn a click into a drag.
    p.x += 10;  // 600 points per second
    box.scene.pointerMoved(p, time);
    box.scene.advance(time);
  }
  const PointerOutcome outcome = box.scene.release(p, time, kInterval);
  ASSERT_EQ(outcome.kind, PointerOutcome::Kind::thrown);
  // Half the pointer's speed is enough here, as the measured velocity may lag behind or be
  // smoothed; the next line holds the upper limit, with a tiny allowance for rounding.
  EXPECT_GT(outcome.velocity.dx, 300);
  EXPECT_LE(outcome.velocity.length(), CardThrowMotion::maximumSpeed + 1e-9);
  // Release must let go of the card as well as report the throw, or the pile could not carry it
  // on.
  EXPECT_FALSE(box.scene.world().held());
  EXPECT_GT(box.scene.world().pose(box.id)->velocity.dx, 300) << "the released card keeps the throw";
}

TEST(BoxPointer, TheDraggedCardFollowsThePointer) {
  OneCard box;
  double time = 1;
  box.scene.press(box.centre, time, 1);
  const Point to{box.centre.x - 100, box.centre.y + 150};
  for (int n = 1; n <= 30; ++n) {
    time += 1.0 / 60;
    // The pointer covers the way in 30 equal parts over half a second, and the pile advances after
    // each one, so the card has time to keep up. The check allows 3 points of lag.
    box.scene.pointerMoved(Point{box.centre.x - 100.0 * n / 30, box.centre.y + 150.0 * n / 30}, time);
    box.scene.advance(time);
  }
  const CardPose pose = *box.scene.world().pose(box.id);
  EXPECT_NEAR(pose.centre.x, to.x, 3);
  EXPECT_NEAR(pose.centre.y, to.y, 3);
}

TEST(BoxPointer, ThePointerRestingOnACardShowsItsNameAfterAQuarterSecond) {
  OneCard box;
  double time = 1;
  box.scene.pointerMoved(box.centre, time);
  // Coming to rest on the card only starts the wait; the name needs later ticks.
  EXPECT_FALSE(box.scene.pointer().hovered());
  bool ticking = true;
  // Ticks go on until about 1.2, which is 0.2 s after the pointer arrived and still short of the
  // quarter second. The next one, at about 1.3, is past it.
  while (time < 1.2) {
    time += 0.05;
    ticking = box.scene.hoverTick(time);
  }
  EXPECT_FALSE(box.scene.pointer().hovered()) << "not before 0.25 s";
  time += 0.1;
  ticking = box.scene.hoverTick(time);
  EXPECT_EQ(box.scene.pointer().hovered(), box.id);
  EXPECT_FALSE(ticking) << "no more samples are needed once shown";
  // Leaving the card clears the name at once, without another tick.
  box.scene.pointerMoved(Point{box.centre.x + 200, box.centre.y + 200}, time + 0.01);
  EXPECT_FALSE(box.scene.pointer().hovered());
}

TEST(BoxPointer, AClickOnATransparentPartOfACutOutReachesTheCardBelow) {
  OneCard box;
  const Uuid top = Uuid::random();
  // Drawn over the lower card (as a card thrown onto it is, before it slides off).
  box.scene.world().addCard(top, {120, 80}, Point{box.centre.x, box.centre.y + 30});
  // Ten points above the lower centre lies within both cards: the lower one reaches 40 points up
  // from its centre, and the upper one, centred 30 higher, reaches down to 10 below it. No time is
  // advanced, so neither card moves before the checks.
  const Point p{box.centre.x, box.centre.y + 10};
  ASSERT_EQ(box.scene.cardAt(p), top);
  // The top card is a picture transparent everywhere.
  box.scene.setOpaqueTest([&](const Uuid& id, double, double) -> std::optional<bool> {
    // False marks the point as transparent, so the search goes on to the card beneath. An empty
    // answer, given for the lower card, leaves that card hit as usual.
    if (id == top) return false;
    return std::nullopt;
  });
  EXPECT_EQ(box.scene.cardAt(p), box.id);
  // The press must use the same test as cardAt; otherwise the click would open the invisible card
  // on top.
  box.scene.press(p, 1, 1);
  EXPECT_EQ(box.scene.release(p, 1.05, kInterval).id, box.id);
}

}  // namespace
}  // namespace stowpad::box
