/*
 * Turns a pile's motion into replay recordings, one at a time. start picks the cards and takes the
 * frame for time zero; stepped then advances the recorder's own clock, adds frames when due and
 * closes the recording, which waits in finished_ until takeFinished empties it. sample and finish
 * rely on recording_ being set, which their callers ensure.
 */
#include "fall_recorder.hpp"

#include <algorithm>

namespace stowpad::box {

WidgetPose widgetPose(const CardPose& pose, double scale, double z) {
  return WidgetPose{pose.centre.x, pose.centre.y, pose.natural.width * scale, pose.natural.height * scale,
                    pose.angle, z};
}

void FallRecorder::start(const std::vector<Uuid>& arriving, Timestamp createdAt, const PileWorld& world) {
  // Must come before tracked_ is filled, since finish clears it.
  if (recording_) finish();
  tracked_ = arriving;
  const std::vector<CardPose> poses = world.poses();
  // Poses run from the bottom of the pile to the top, so walking backwards fills the free places
  // with the topmost cards.
  for (auto pose = poses.rbegin(); pose != poses.rend(); ++pose) {
    if (tracked_.size() >= static_cast<std::size_t>(WidgetMotionReplay::trackedCards)) break;
    if (std::find(tracked_.begin(), tracked_.end(), pose->id) == tracked_.end()) tracked_.push_back(pose->id);
  }
  if (tracked_.size() > static_cast<std::size_t>(WidgetMotionReplay::trackedCards)) {
    tracked_.resize(static_cast<std::size_t>(WidgetMotionReplay::trackedCards));
  }
  recording_.emplace(Uuid::random(), createdAt, std::vector<WidgetMotionFrame>{});
  std::vector<std::string> ids;
  for (const Uuid& id : arriving) ids.push_back(id.string());
  recording_->arrivingIDs = std::move(ids);
  recording_->presentationDate = createdAt;
  clock_ = 0;
  nextSample_ = 0;
  sample(world);
}

void FallRecorder::sample(const PileWorld& world) {
  WidgetMotionFrame frame;
  frame.time = clock_;
  const std::vector<CardPose> poses = world.poses();
  for (std::size_t z = 0; z < poses.size(); ++z) {
    if (std::find(tracked_.begin(), tracked_.end(), poses[z].id) == tracked_.end()) continue;
    frame.poses[poses[z].id.string()] = widgetPose(poses[z], world.scale(), static_cast<double>(z));
  }
  recording_->frames.push_back(std::move(frame));
  // At 120 Hz the clock reads 1/120 s after one step, too early, and 2/120 s after two, which is
  // due.
  nextSample_ = clock_ + kSampleInterval;
}

void FallRecorder::stepped(double elapsed, const PileWorld& world) {
  if (!recording_) return;
  clock_ += elapsed;
  // A small tolerance keeps 120 Hz steps from drifting past the 60 Hz grid.
  if (clock_ + 1e-9 >= nextSample_) sample(world);
  if (world.isAtRest() || clock_ >= WidgetMotionReplay::longestDuration) {
    // Adds the end pose unless this step was just sampled; back() is valid because start took a
    // frame.
    if (recording_->frames.back().time < clock_) sample(world);
    finish();
  }
}

void FallRecorder::finish() {
  finished_.push_back(std::move(*recording_));
  recording_.reset();
  tracked_.clear();
}

std::vector<WidgetMotionReplay> FallRecorder::takeFinished() { return std::exchange(finished_, {}); }

}  // namespace stowpad::box
