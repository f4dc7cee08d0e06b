#include "snapshot_publisher.hpp"

#include <algorithm>

#include "stowpad/platform/file_system.hpp"
#include "stowpad/snapshot/widget_pile_layout.hpp"

namespace stowpad::SnapshotPublisher {
namespace {

// Whether the snapshot shows the material as a picture (when its file decodes).
bool showsPicture(const Capture& capture) {
  const CaptureCategory category = capture.displayCategory();
  return !capture.trashed && (category == CaptureCategory::image || category == CaptureCategory::screenshot);
}

// Gives `material` its picture when the stored file yields a thumbnail.
bool addPicture(WidgetMaterial& material, const Library& library, const Capture& capture,
                const std::string& pictures, const Thumbnailer& thumbnailer) {
  if (!thumbnailer.write) return false;
  std::optional<std::string> stored;
  try {
    stored = library.checkedOwnedURL(capture);
  } catch (const Error&) {
  }
  if (!stored) return false;
  const std::string name = capture.id.string() + ".png";
  const auto size = thumbnailer.write(*stored, fs::join(pictures, name));
  if (!size || size->first <= 0 || size->second <= 0) return false;
  material.image = std::string(kPicturesFolder) + "/" + name;
  const double longer = std::max(size->first, size->second);
  material.width = kPictureCard * size->first / longer;
  material.height = kPictureCard * size->second / longer;
  return true;
}

}  // namespace

std::vector<WidgetMaterial> materials(const Library& library, const std::string& folder,
                                      const Thumbnailer& thumbnailer, std::size_t& pictures) {
  pictures = 0;
  // A thumbnailer that cannot work fails before anything is written.
  if (thumbnailer.prepare && std::any_of(library.items().begin(), library.items().end(), showsPicture)) {
    thumbnailer.prepare();
  }
  const std::string picturesFolder = fs::join(folder, kPicturesFolder);
  fs::createDirectories(picturesFolder);

  std::vector<WidgetMaterial> result;
  for (const Capture& capture : library.items()) {
    if (capture.trashed) continue;
    WidgetMaterial material;
    material.id = capture.id;
    material.name = capture.name;
    material.category = std::string(rawValue(capture.displayCategory()));
    if (capture.source) material.source = std::string(rawValue(*capture.source));
    if (capture.origin) material.origin = std::string(rawValue(*capture.origin));
    material.favorite = capture.isFavorite();
    material.archived = capture.archived;
    material.date = capture.date;
    material.width = kTextCardWidth;
    material.height = kTextCardHeight;
    if (showsPicture(capture) && addPicture(material, library, capture, picturesFolder, thumbnailer)) ++pictures;
    result.push_back(std::move(material));
  }
  return result;
}

WidgetPoseMap settledPoses(const std::vector<WidgetMaterial>& materials) {
  std::vector<WidgetMaterial> home;
  for (const WidgetMaterial& material : materials) {
    if (!material.archived) home.push_back(material);
  }
  const WidgetSnapshot unplaced;
  const WidgetPileLayout::PoseMap layout = WidgetPileLayout::poses(home, unplaced, {kSceneWidth, kSceneHeight});
  WidgetPoseMap poses;
  for (const auto& [id, pose] : layout) poses[id.string()] = pose;
  return poses;
}

WidgetSnapshot write(const std::string& folder, Timestamp now, std::vector<WidgetMaterial> materials,
                     WidgetPoseMap poses, Size scene, std::optional<WidgetMotionReplay> replay,
                     std::optional<std::vector<WidgetMotionReplay>> precedingArrivals) {
  WidgetSnapshot published(now, "en", std::move(materials), std::move(poses), scene.width, scene.height,
                           std::move(replay));
  published.precedingArrivals = std::move(precedingArrivals);
  published.write(folder);
  return published;
}

}  // namespace stowpad::SnapshotPublisher
