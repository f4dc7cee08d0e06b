/*
 * Joins the library's materials, the poses of the pile and the kept falls into one snapshot.
 * publish() updates kept_ before it checks for a folder and a library, so falls are collected and
 * pruned even when nothing is written. The poses come first because they also tell which cards are
 * still in the pile.
 */
#include "box_publisher.hpp"

#include <algorithm>

namespace stowpad::box {

WidgetPoseMap scenePoses(const PileWorld& world) {
  WidgetPoseMap poses;
  const std::vector<CardPose> cards = world.poses();
  for (std::size_t z = 0; z < cards.size(); ++z) {
    // The place in poses() becomes the stacking value: the third card gets 2.
    poses[cards[z].id.string()] = widgetPose(cards[z], world.scale(), static_cast<double>(z));
  }
  return poses;
}

BoxPublisher::BoxPublisher(std::optional<std::string> folder, SnapshotPublisher::Thumbnailer thumbnailer)
    : folder_(std::move(folder)), thumbnailer_(std::move(thumbnailer)) {}

void BoxPublisher::publish(const BoxLibrary& library, const BoxScene& scene, std::vector<WidgetMotionReplay> falls,
                           Timestamp now) {
  for (WidgetMotionReplay& fall : falls) kept_.push_back(std::move(fall));
  WidgetPoseMap poses = scenePoses(scene.world());
  // A recording is kept while any of its arriving cards is still in the pile.
  std::erase_if(kept_, [&](const WidgetMotionReplay& replay) {
    // Without arriving ids nothing could tell when the recording is over.
    if (!replay.arrivingIDs) return true;
    return std::none_of(replay.arrivingIDs->begin(), replay.arrivingIDs->end(),
                        [&](const std::string& id) { return poses.contains(id); });
  });
  // With ten recordings kept, the two oldest go.
  if (kept_.size() > kKeptArrivals) kept_.erase(kept_.begin(), kept_.end() - kKeptArrivals);
  if (!folder_ || library.library() == nullptr) return;

  std::size_t pictures = 0;
  std::vector<WidgetMaterial> materials =
      SnapshotPublisher::materials(*library.library(), *folder_, thumbnailer_, pictures);
  std::optional<WidgetMotionReplay> replay;
  std::optional<std::vector<WidgetMotionReplay>> preceding;
  if (!kept_.empty()) {
    // Copied, not moved, because kept_ must serve later snapshots too. Of three recordings the
    // third is the replay and the first two precede it.
    replay = kept_.back();
    if (kept_.size() > 1) preceding.emplace(kept_.begin(), kept_.end() - 1);
  }
  const Size content = scene.world().content();
  SnapshotPublisher::write(*folder_, now, std::move(materials), std::move(poses), content, std::move(replay),
                           std::move(preceding));
}

}  // namespace stowpad::box
