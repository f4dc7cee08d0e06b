// WidgetPileLayout: one pose per material in a widget's drawing area. Cards the
// snapshot has recorded are scaled from the application's scene; the others get
// a synthetic pile (a grid of rows from the floor up, each card tilted by a few
// degrees derived from its id, shrunk and centred when too wide) that lies above
// every recorded card.
//
// Pure functions: no state, no randomness, no clock; safe from any thread.
#pragma once

#include <unordered_map>
#include <vector>

#include "stowpad/snapshot/widget_material.hpp"
#include "stowpad/snapshot/widget_pose.hpp"
#include "stowpad/snapshot/widget_snapshot.hpp"
#include "stowpad/platform/uuid.hpp"

namespace stowpad::WidgetPileLayout {

// A drawing area's size in points.
struct Size {
  double width = 0;
  double height = 0;
};

using PoseMap = std::unordered_map<Uuid, WidgetPose, UuidHash>;

// Card layout constants of the synthetic pile.
inline constexpr double columnWidth = 48;
inline constexpr double fewestColumns = 3;
inline constexpr double mostColumns = 7;
inline constexpr double rowStepFactor = 0.55;
inline constexpr double longestRowStep = 32;
inline constexpr double widestCard = 1.3;   // in column widths
inline constexpr double highestCard = 1.9;  // in column widths
inline constexpr double largestCardScale = 0.75;
inline constexpr double margin = 3;

// The pose of every item in an area of `size`, keyed by item id, with the origin
// at the area's lower-left. Empty when there are no items or the area's width or
// height is not positive. When the snapshot's scene has a positive width and
// height, recorded poses are scaled by size.width ÷ sceneWidth (angle and z kept)
// and unrecorded items are lifted above the highest recorded z; otherwise every
// item gets a synthetic pose with z = its index. The area's height is not used
// beyond the check above. Item ids are expected to be unique; a repeated id gets
// one pose.
PoseMap poses(const std::vector<WidgetMaterial>& items, const WidgetSnapshot& snapshot, Size size);

}  // namespace stowpad::WidgetPileLayout
