#include "stowpad/snapshot/widget_pile_layout.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <numbers>
#include <unordered_set>

#include "core/snapshot/id_text.hpp"

namespace stowpad::WidgetPileLayout {

namespace {

using snapshot_detail::IdText;

// A tilt of -10 to +10 whole degrees that depends only on the id's canonical text.
double tilt(const IdText& text) noexcept {
  std::uint64_t hash = 0;
  for (const char c : text.chars) hash = hash * 31 + static_cast<unsigned char>(c);
  const auto degrees = static_cast<std::int64_t>(hash % 21) - 10;
  return static_cast<double>(degrees) * std::numbers::pi / 180;
}

// The synthetic pile: a grid from the floor up, shrunk and centred when it is too
// wide. Only the width of the area is used.
PoseMap fallback(const std::vector<const WidgetMaterial*>& items, double areaWidth) {
  // Clamped as a double before the conversion, so a huge width cannot overflow.
  double columnCount = std::floor(areaWidth / columnWidth);
  if (!(columnCount >= fewestColumns)) columnCount = fewestColumns;
  if (columnCount > mostColumns) columnCount = mostColumns;
  const auto columns = static_cast<std::size_t>(columnCount);
  const double cell = areaWidth / columnCount;
  const double rowStep = std::min(cell * rowStepFactor, longestRowStep);

  struct Placed {
    Uuid id;
    WidgetPose pose;
  };
  std::vector<Placed> placed;
  placed.reserve(items.size());
  double minX = std::numeric_limits<double>::infinity();
  double minY = std::numeric_limits<double>::infinity();
  double maxX = -std::numeric_limits<double>::infinity();
  double maxY = -std::numeric_limits<double>::infinity();

  for (std::size_t i = 0; i < items.size(); ++i) {
    const WidgetMaterial& item = *items[i];
    const std::size_t column = i % columns;
    const std::size_t row = i / columns;
    const double k = std::min({widestCard * cell / std::max(item.width, 1.0),
                               highestCard * cell / std::max(item.height, 1.0), largestCardScale});
    const double w = item.width * k;
    const double h = item.height * k;
    // The left margin first; a card wider than the area minus both margins
    // ends up against the right one.
    const double x = std::min(std::max(cell * (static_cast<double>(column) + 0.5), w / 2 + margin),
                              areaWidth - w / 2 - margin);
    const double y = h / 2 + margin + rowStep * static_cast<double>(row);
    const WidgetPose pose{x, y, w, h, tilt(IdText(item.id)), static_cast<double>(i)};
    placed.push_back({item.id, pose});

    const double c = std::abs(std::cos(pose.angle));
    const double s = std::abs(std::sin(pose.angle));
    const double ex = (w * c + h * s) / 2;
    const double ey = (w * s + h * c) / 2;
    // Both corners, so that a negative size still gives the standardised box.
    minX = std::min({minX, x - ex, x + ex});
    maxX = std::max({maxX, x - ex, x + ex});
    minY = std::min({minY, y - ey, y + ey});
    maxY = std::max({maxY, y - ey, y + ey});
  }

  const double boundsWidth = maxX - minX;
  double f = std::max(areaWidth - 2 * margin, 1.0) / boundsWidth;
  bool transform = true;
  if (!(f < 1)) {
    if (minY < margin || minX < margin) {
      f = 1;
    } else {
      transform = false;
    }
  }

  PoseMap result;
  result.reserve(placed.size());
  const double midX = (minX + maxX) / 2;
  for (Placed& card : placed) {
    if (transform) {
      WidgetPose& pose = card.pose;
      pose.x = areaWidth / 2 + f * (pose.x - midX);
      pose.y = margin + f * (pose.y - minY);
      pose.width *= f;
      pose.height *= f;
    }
    // A repeated id keeps its last placement.
    result.insert_or_assign(card.id, card.pose);
  }
  return result;
}

}  // namespace

PoseMap poses(const std::vector<WidgetMaterial>& items, const WidgetSnapshot& snapshot, Size size) {
  if (items.empty() || !(size.width > 0) || !(size.height > 0)) return {};
  const bool usable = snapshot.sceneWidth > 0 && snapshot.sceneHeight > 0;

  // Looked up once per item: the recorded pose, if the scene is usable and has one.
  std::vector<const WidgetPose*> recorded(items.size(), nullptr);
  std::vector<const WidgetMaterial*> missing;
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (usable) {
      const auto found = snapshot.poses.find(IdText(items[i].id).view());
      if (found != snapshot.poses.end()) {
        recorded[i] = &found->second;
        continue;
      }
    }
    missing.push_back(&items[i]);
  }

  PoseMap result = missing.empty() ? PoseMap{} : fallback(missing, size.width);
  if (!usable) return result;
  result.reserve(items.size());

  const double scale = size.width / snapshot.sceneWidth;
  double lift = 1;
  if (!snapshot.poses.empty()) {
    double highest = -std::numeric_limits<double>::infinity();
    for (const auto& entry : snapshot.poses) highest = std::max(highest, entry.second.z);
    lift = highest + 1;
  }

  std::unordered_set<Uuid, UuidHash> lifted;
  for (std::size_t i = 0; i < items.size(); ++i) {
    const Uuid& id = items[i].id;
    if (const WidgetPose* pose = recorded[i]) {
      result.insert_or_assign(id, WidgetPose{pose->x * scale, pose->y * scale, pose->width * scale,
                                             pose->height * scale, pose->angle, pose->z});
    } else if (lifted.insert(id).second) {
      // Synthetic cards lie above every recorded card (once per id).
      result[id].z += lift;
    }
  }
  return result;
}

}  // namespace stowpad::WidgetPileLayout
