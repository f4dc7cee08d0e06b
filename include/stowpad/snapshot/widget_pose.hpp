// WidgetPose: where one card lies on a pile, and the map from material id text to
// pose that snapshots and recorded frames carry.
//
// Coordinates are points with the origin at the lower-left and y growing upward;
// x, y is the card's centre, width and height its unrotated size, angle its
// rotation in radians (counter-clockwise positive), z its stacking order (larger
// lies on top). Plain values, safe to copy and share across threads.
#pragma once

#include <functional>
#include <map>
#include <string>

namespace stowpad {

struct WidgetPose {
  double x = 0;
  double y = 0;
  double width = 0;
  double height = 0;
  double angle = 0;
  double z = 0;

  friend bool operator==(const WidgetPose&, const WidgetPose&) = default;
};

// Poses keyed by a material id's text. Keys compare as exact text: a key in
// lower-case hexadecimal names no material, whose ids are written in upper case.
// Ordered so that files are written the same way every time; lookups accept
// string_view keys.
using WidgetPoseMap = std::map<std::string, WidgetPose, std::less<>>;

}  // namespace stowpad
