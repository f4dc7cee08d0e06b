// SnapshotPublisher: publishes a library's materials for the widget. It turns the
// library's records into WidgetMaterials (pictures as PNG thumbnails written into
// "Pictures" of the shared folder), lays out a settled pile when the caller has
// none of its own, and writes "snapshot.json" atomically. stowpadctl's snapshot
// command and the box both publish through it.
// Stateless functions; one thread at a time per shared folder.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "stowpad/geometry/values.hpp"
#include "stowpad/snapshot/widget_snapshot.hpp"
#include "stowpad/store/library.hpp"

namespace stowpad::SnapshotPublisher {

// The scene a settled pile is laid out in when the caller brings no poses.
inline constexpr double kSceneWidth = 592;
inline constexpr double kSceneHeight = 480;
// Longer side of a picture card, and the size of other cards, in points.
inline constexpr double kPictureCard = 140;
inline constexpr double kTextCardWidth = 120;
inline constexpr double kTextCardHeight = 84;
// Longer side of a thumbnail written beside the snapshot, in pixels.
inline constexpr int kThumbnailPixels = 480;
// The thumbnails' folder inside the shared folder.
inline constexpr const char* kPicturesFolder = "Pictures";

// How pictures become thumbnails. `prepare` runs once before anything is
// written when the library holds a picture, and throws when thumbnails cannot be
// made at all; `write` writes a PNG of the picture at `source` to `target` and
// returns its pixel size, or nothing for a file it cannot read. Either may be
// empty: no preparation, or no pictures (every material is then a text card).
struct Thumbnailer {
  std::function<void()> prepare;
  std::function<std::optional<std::pair<int, int>>(const std::string& source, const std::string& target)> write;
};

// The library's materials that are not trashed, in library order, as the widget
// shows them. Creates "Pictures" in `folder` and writes the pictures' thumbnails
// there as "<id>.png": each is made under a temporary name and moved into place
// (a reader never sees a partial one), and one already there is kept (a stored
// file never changes) without decoding the picture again. `pictures` receives
// how many pictures the materials show. Throws what
// thumbnailer.prepare throws, or the folder's creation error; a picture whose
// file is missing or does not decode becomes a text card.
std::vector<WidgetMaterial> materials(const Library& library, const std::string& folder,
                                      const Thumbnailer& thumbnailer, std::size_t& pictures);

// A settled pile of the home (not archived) materials in the default scene.
WidgetPoseMap settledPoses(const std::vector<WidgetMaterial>& materials);

// Writes the snapshot into `folder` (see WidgetSnapshot::write) and returns it.
// The poses and the scene's size are the caller's. Throws the write's error;
// the previous snapshot.json is then left as it was.
WidgetSnapshot write(const std::string& folder, Timestamp now, std::vector<WidgetMaterial> materials,
                     WidgetPoseMap poses, Size scene, std::optional<WidgetMotionReplay> replay,
                     std::optional<std::vector<WidgetMotionReplay>> precedingArrivals = std::nullopt);

}  // namespace stowpad::SnapshotPublisher
