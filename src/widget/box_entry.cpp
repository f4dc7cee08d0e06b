/*
 * Decides whether a card's arrival is replayed by choosing one recording, comparing its last frame
 * with the card's present pose, and then looking for real movement. It changes nothing, and a
 * failed test gives null.
 */
#include "box_entry.hpp"

#include <algorithm>
#include <array>
#include <cmath>

namespace stowpad::widget {
namespace {

bool lists(const WidgetMotionReplay& replay, std::string_view id) {
  if (!replay.arrivingIDs) return false;
  return std::find(replay.arrivingIDs->begin(), replay.arrivingIDs->end(), id) != replay.arrivingIDs->end();
}

}  // namespace

const WidgetMotionReplay* BoxEntry::replay(const WidgetMaterial& material) const noexcept {
  const std::array<char, 36> text = material.id.text();
  const std::string_view id(text.data(), text.size());

  const WidgetMotionReplay* candidate = nullptr;
  // The choice is final: when the snapshot's own replay lists the card but fails a later test, the
  // preceding arrivals are not tried.
  if (snapshot.replay && lists(*snapshot.replay, id)) {
    candidate = &*snapshot.replay;
  } else if (snapshot.precedingArrivals) {
    for (auto it = snapshot.precedingArrivals->rbegin(); it != snapshot.precedingArrivals->rend(); ++it) {
      if (lists(*it, id)) {
        candidate = &*it;
        break;
      }
    }
  }
  if (material.archived || candidate == nullptr || candidate->frames.empty()) return nullptr;

  const auto lastIt = candidate->frames.back().poses.find(id);
  const auto currentIt = snapshot.poses.find(id);
  if (lastIt == candidate->frames.back().poses.end() || currentIt == snapshot.poses.end()) return nullptr;
  const WidgetPose& last = lastIt->second;
  const WidgetPose& current = currentIt->second;

  const double distance = std::hypot(current.x - last.x, current.y - last.y);
  const double tolerance = 0.35 * std::min(last.width, last.height);
  // A 120 × 84 card may be off by 0.35 × 84 = 29.4 points; one with a smaller side of 10 would get
  // 3.5, so the 6 applies.
  const bool placeMatches = tolerance >= 6 ? distance <= tolerance : distance <= 6;
  // The negated comparisons also reject NaN, for which a plain "greater than" would be false and
  // let the card pass.
  if (!placeMatches || !(std::abs(current.angle - last.angle) <= 0.25) ||
      !(std::abs(current.width - last.width) <= 1) || !(std::abs(current.height - last.height) <= 1)) {
    return nullptr;
  }

  // Frames without the card are skipped, and the last frame, compared with itself, cannot count as
  // movement.
  for (const WidgetMotionFrame& frame : candidate->frames) {
    const auto pose = frame.poses.find(id);
    if (pose == frame.poses.end()) continue;
    if (std::hypot(pose->second.x - last.x, pose->second.y - last.y) > 2 ||
        std::abs(pose->second.angle - last.angle) > 0.04) {
      return candidate;
    }
  }
  return nullptr;
}

}  // namespace stowpad::widget
