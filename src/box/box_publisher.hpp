// BoxPublisher: keeps the widget's snapshot in step with the box. After a change
// the box made, and after an arrival's fall was recorded, publish() writes
// snapshot.json into the shared folder through SnapshotPublisher (the code of
// stowpadctl's snapshot command): the library's materials, the poses of the
// box's own pile in its content area (the snapshot's scene), and the recorded
// falls as the arrival replays, so the widget shows the fall the box showed.
//
// The latest fall is the snapshot's replay and the earlier ones, up to
// kKeptArrivals, its precedingArrivals; they stay in later snapshots until
// their arriving cards have all left the box.
// Not synchronised; one thread.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "box_library.hpp"
#include "box_scene.hpp"
#include "snapshot_publisher.hpp"

namespace stowpad::box {

class BoxPublisher {
 public:
  // Most arrival recordings a snapshot carries.
  static constexpr std::size_t kKeptArrivals = 8;

  // Publishes into `folder`; with no folder (the build has no group id)
  // publish() does nothing.
  BoxPublisher(std::optional<std::string> folder, SnapshotPublisher::Thumbnailer thumbnailer);

  const std::optional<std::string>& folder() const noexcept { return folder_; }

  // Adds `falls` (oldest first) to the kept recordings and writes the snapshot
  // of `library` and `scene`. Nothing is written before the library exists.
  // Throws the first failure (thumbnailer, folder, encoding, write); the
  // previous snapshot.json is then as it was, and the falls are still kept
  // for the next publish().
  void publish(const BoxLibrary& library, const BoxScene& scene, std::vector<WidgetMotionReplay> falls,
               Timestamp now);

  const std::vector<WidgetMotionReplay>& keptArrivals() const noexcept { return kept_; }

 private:
  std::optional<std::string> folder_;
  SnapshotPublisher::Thumbnailer thumbnailer_;
  std::vector<WidgetMotionReplay> kept_;
};

// The poses of the box's pile as the snapshot stores them, keyed by id text.
WidgetPoseMap scenePoses(const PileWorld& world);

}  // namespace stowpad::box
