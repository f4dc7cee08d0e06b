// BoxScene: the living pile of one box, without a display. It holds the cards
// of the shown materials in a PileWorld and routes what happens to the box to
// the motion models: window moves (BoxMotion), pointer events (BoxPointer),
// arrivals (ArrivalSchedule, recorded by FallRecorder). The window shell calls
// it from its frame clock and event handlers and paints what poses() says.
//
// Time is the caller's (seconds, one monotonic base); the world advances in
// fixed steps up to the time of each frame.
// Not synchronised; one thread.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <vector>

#include "arrival_schedule.hpp"
#include "box_material.hpp"
#include "box_motion.hpp"
#include "box_pointer.hpp"
#include "fall_recorder.hpp"
#include "pile_world.hpp"

namespace stowpad::box {

class BoxScene {
 public:
  struct Options {
    std::optional<std::uint64_t> seed;  // repeatable arrivals when given
    double sensitivity = 0.7;
    bool reducedMotion = false;
  };
  // Longest stretch of time one frame catches up on; a longer pause (the
  // window slept) is not replayed.
  static constexpr double kLongestFrame = 0.25;
  // Most fixed steps one frame runs: a slow frame does not make the next one
  // slower still by catching up; the rest of its backlog is dropped (the pile
  // moves a little slower while frames are slow).
  static constexpr int kMostStepsPerFrame = 4;
  // Longest time settle() runs the world for.
  static constexpr double kLongestSettle = 20;

  BoxScene(Size content, Options options);

  // Shows `materials`. Cards of materials not shown before enter from their
  // PileArrival start places above the content area: with `falling` they fall
  // in view (recorded for the widget's replay); with `settled` the world is
  // run to rest at once (a box opening on its pile). Cards of materials that
  // are gone leave. Returns the ids of the entering cards, in order.
  enum class Entry { settled, falling };
  std::vector<Uuid> show(std::vector<BoxMaterial> materials, double time, Entry entry, Timestamp now);

  // Advances the world to `time`. True while anything still moves, so the
  // caller keeps drawing frames; false once the pile rests.
  bool advance(double time);
  // The caller stopped drawing frames; the next advance() starts afresh.
  void pause() noexcept { lastTime_.reset(); }
  // Steps the world until it rests (at most kLongestSettle of world time).
  void settle();

  // The content area changed size (a resize of the window).
  void resize(Size content);

  PileMotion::Sample windowMoved(Point origin, double time) { return motion_.windowMoved(origin, time, world_); }
  void setSensitivity(double value) { motion_.setSensitivity(value); }
  void setReducedMotion(bool reduced);

  void press(Point p, double time, std::int64_t clickCount) { pointer_.press(p, time, clickCount, world_, opaque_); }
  void pointerMoved(Point p, double time) { pointer_.motion(p, time, world_, opaque_); }
  PointerOutcome release(Point p, double time, double interval) {
    return pointer_.release(p, time, interval, world_, opaque_);
  }
  void cancelPointer() { pointer_.cancel(world_); }
  bool hoverTick(double time) { return pointer_.hoverTick(time, world_, opaque_); }
  std::optional<Uuid> cardAt(Point p) const { return world_.hit(p, opaque_); }

  // The pass-through test for cut-out pictures (see PileWorld::hit).
  void setOpaqueTest(PileWorld::OpaqueAt opaque) { opaque_ = std::move(opaque); }

  const BoxMaterial* material(const Uuid& id) const;
  const std::vector<BoxMaterial>& materials() const noexcept { return materials_; }
  const PileWorld& world() const noexcept { return world_; }
  PileWorld& world() noexcept { return world_; }
  const BoxPointer& pointer() const noexcept { return pointer_; }
  const BoxMotion& motion() const noexcept { return motion_; }
  const ArrivalSchedule& arrivals() const noexcept { return arrivals_; }
  Vector settleOffset(double time) const;
  // Recorded falls that ended since the last call, oldest first.
  std::vector<WidgetMotionReplay> takeRecordedFalls() { return recorder_.takeFinished(); }
  std::uint64_t steps() const noexcept { return steps_; }

 private:
  PileWorld world_;
  BoxMotion motion_;
  BoxPointer pointer_;
  ArrivalSchedule arrivals_;
  FallRecorder recorder_;
  PileWorld::OpaqueAt opaque_;
  std::vector<BoxMaterial> materials_;
  bool reducedMotion_ = false;
  std::optional<double> lastTime_;
  double pending_ = 0;
  std::uint64_t steps_ = 0;
};

}  // namespace stowpad::box
