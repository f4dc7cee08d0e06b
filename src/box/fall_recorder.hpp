// FallRecorder: records the fall of arriving cards as the widget replays it:
// the poses of the arriving cards (and of the topmost others, up to
// WidgetMotionReplay::trackedCards) sampled at 60 Hz of world time from the
// drop until the pile rests or the longest replay duration has passed.
// Poses are in the content area's coordinates, which are the published
// snapshot's scene.
// Not synchronised; one thread.
#pragma once

#include <optional>
#include <vector>

#include "pile_world.hpp"
#include "stowpad/snapshot/widget_motion_replay.hpp"

namespace stowpad::box {

class FallRecorder {
 public:
  static constexpr double kSampleInterval = 1.0 / 60.0;

  // Starts a recording of `arriving` (replacing one in progress, which is
  // finished first and kept for finished()).
  void start(const std::vector<Uuid>& arriving, Timestamp createdAt, const PileWorld& world);
  // After each world step of `elapsed` seconds: samples when due, and ends the
  // recording when the pile rests or the longest duration is reached.
  void stepped(double elapsed, const PileWorld& world);
  bool isRecording() const noexcept { return recording_.has_value(); }
  // The recordings finished since the last call, oldest first.
  std::vector<WidgetMotionReplay> takeFinished();

 private:
  void sample(const PileWorld& world);
  void finish();

  std::optional<WidgetMotionReplay> recording_;
  std::vector<Uuid> tracked_;
  double clock_ = 0;
  double nextSample_ = 0;
  std::vector<WidgetMotionReplay> finished_;
};

// A card's pose as the snapshot stores it; z is its place in the pile.
WidgetPose widgetPose(const CardPose& pose, double scale, double z);

}  // namespace stowpad::box
