/*
 * Walks the library once and turns each record that is not trashed into a card of the text size,
 * which takes on a picture and its proportions when a thumbnail can be had. The resulting list can
 * go through settledPoses for a layout, and then to write together with the poses. The functions
 * share nothing but the folder, where thumbnails left by one run are reused by the next. Since a
 * card stores only the relative path of its picture, materials has to fill the same folder that
 * write is given.
 */
#include "snapshot_publisher.hpp"

#include <sys/stat.h>

#include <algorithm>
#include <cstdint>
#include <limits>

#include "stowpad/platform/file_system.hpp"
#include "stowpad/snapshot/widget_pile_layout.hpp"

namespace stowpad::SnapshotPublisher {
namespace {

// Whether the snapshot shows the material as a picture (when its file decodes).
bool showsPicture(const Capture& capture) {
  const CaptureCategory category = capture.displayCategory();
  return !capture.trashed && (category == CaptureCategory::image || category == CaptureCategory::screenshot);
}

// The pixel size in the header of the PNG at `path`; nothing when it is no PNG.
std::optional<std::pair<int, int>> pngSize(const std::string& path) {
  std::string head;
  try {
    // 24 bytes reach just to the end of the height: an 8-byte signature, a 4-byte chunk length,
    // "IHDR" at 12, the width at 16 and the height at 20. A shorter file counts as no PNG.
    head = fs::readFilePrefix(path, 24);
  } catch (const Error&) {
    return std::nullopt;
  }
  if (head.size() < 24 || !head.starts_with("\x89PNG\r\n\x1a\n") || head.compare(12, 4, "IHDR") != 0) {
    return std::nullopt;
  }
  const auto bigEndian = [&](std::size_t at) {
    std::uint32_t value = 0;
    // The cast to unsigned char matters where char is signed: a byte of 0x80 or more would
    // otherwise be sign-extended and overwrite the higher bits. The bytes 00 00 01 E0 give 1 × 256
    // + 224 = 480.
    for (std::size_t i = 0; i < 4; ++i) value = value << 8 | static_cast<unsigned char>(head[at + i]);
    return value;
  };
  const std::uint32_t width = bigEndian(16);
  const std::uint32_t height = bigEndian(20);
  // The sizes are returned as int, so a value that would not fit is refused before the conversion.
  constexpr auto kLargest = static_cast<std::uint32_t>(std::numeric_limits<int>::max());
  if (width == 0 || height == 0 || width > kLargest || height > kLargest) return std::nullopt;
  return std::pair{static_cast<int>(width), static_cast<int>(height)};
}

// Cleanup must not hide the error that led to it, so a failure to remove is swallowed.
void removeIfPresent(const std::string& path) noexcept {
  try {
    if (fs::entryFacts(path)) fs::removeItem(path);
  } catch (const Error&) {
  }
}

// The thumbnail at `target`: the one published before (a stored file never
// changes, so neither does its thumbnail; publishing after every change of the
// box would otherwise decode every picture again), else a new one made under a
// temporary name and moved into place, so that the widget never reads a
// partial picture.
std::optional<std::pair<int, int>> thumbnail(const std::string& stored, const std::string& target,
                                             const std::string& pictures, const Thumbnailer& thumbnailer) {
  const std::optional<struct stat> facts = fs::entryFacts(target);
  if (facts && S_ISREG(facts->st_mode)) {
    // Only the header is read, which is enough for the card's proportions. An entry without a
    // readable PNG header falls through and is made anew.
    if (const auto size = pngSize(target)) return size;
  }
  // The random name keeps attempts apart, and the same folder keeps the final rename within one
  // file system.
  const std::string temporary = fs::join(pictures, ".Stowpad-" + Uuid::random().string() + ".png");
  try {
    const auto size = thumbnailer.write(stored, temporary);
    if (!size) {
      removeIfPresent(temporary);
      return std::nullopt;
    }
    // The old entry goes only after the new thumbnail has been written, so a failed write leaves
    // it in place.
    if (facts) fs::removeItem(target);
    fs::renameNoReplace(temporary, target);
    return size;
  } catch (...) {
    // Whatever was thrown goes on to the caller after the cleanup. addPicture does not catch it,
    // so it ends the whole materials run, unlike an empty size, which only makes a text card.
    removeIfPresent(temporary);
    throw;
  }
}

// Gives `material` its picture when the stored file yields a thumbnail.
bool addPicture(WidgetMaterial& material, const Library& library, const Capture& capture,
                const std::string& pictures, const Thumbnailer& thumbnailer) {
  if (!thumbnailer.write) return false;
  std::optional<std::string> stored;
  try {
    // An Error here costs this material its picture but does not stop the publishing.
    stored = library.checkedOwnedURL(capture);
  } catch (const Error&) {
  }
  if (!stored) return false;
  const std::string name = capture.id.string() + ".png";
  const auto size = thumbnail(*stored, fs::join(pictures, name), pictures, thumbnailer);
  // The size may come straight from the caller's function, so it is checked before it is used as a
  // divisor below.
  if (!size || size->first <= 0 || size->second <= 0) return false;
  material.image = std::string(kPicturesFolder) + "/" + name;
  // Scales the longer side to kPictureCard and keeps the proportions: 480 × 320 gives a card of
  // 140 × 93.3.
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
    // The text card's size is the default; addPicture replaces it only when it succeeds.
    material.width = kTextCardWidth;
    material.height = kTextCardHeight;
    if (showsPicture(capture) && addPicture(material, library, capture, picturesFolder, thumbnailer)) ++pictures;
    result.push_back(std::move(material));
  }
  return result;
}

// Archived materials take no part in the layout, so they have no pose in the result.
WidgetPoseMap settledPoses(const std::vector<WidgetMaterial>& materials) {
  std::vector<WidgetMaterial> home;
  for (const WidgetMaterial& material : materials) {
    if (!material.archived) home.push_back(material);
  }
  // An empty snapshot offers the layout no earlier poses to start from.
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
  // The constructor does not take the preceding arrivals, so they are set before the write, or the
  // file would lack them.
  published.precedingArrivals = std::move(precedingArrivals);
  published.write(folder);
  return published;
}

}  // namespace stowpad::SnapshotPublisher
