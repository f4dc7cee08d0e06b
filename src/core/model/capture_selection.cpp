/*
 * Maintains a set of selected ids plus an anchor, the fixed end for range selection. Callers pass
 * the visible ids in display order, and ids no longer in that list are dropped as the selection
 * changes.
 */
#include "stowpad/model/capture_selection.hpp"

#include <algorithm>
#include <iterator>

namespace stowpad {

void CaptureSelection::dropInvisible(const std::set<Uuid>& visible) {
  std::erase_if(ids_, [&](const Uuid& id) { return !visible.contains(id); });
  if (anchor_ && !visible.contains(*anchor_)) anchor_.reset();
}

void CaptureSelection::toggle(const Uuid& id, const std::vector<Uuid>& visible, bool extending) {
  const auto clicked = std::find(visible.begin(), visible.end(), id);
  if (clicked == visible.end()) return;
  dropInvisible(std::set<Uuid>(visible.begin(), visible.end()));
  // After dropInvisible a remaining anchor is certainly in visible, so the find below cannot
  // return end. Without an anchor, extending acts as a plain toggle.
  if (extending && anchor_) {
    const auto anchored = std::find(visible.begin(), visible.end(), *anchor_);
    // Orders the two ends: with A B C D shown, anchor D and a click on B add B, C and D. The
    // anchor stays for the next extension.
    const auto [low, high] = std::minmax(anchored, clicked);
    ids_.insert(low, std::next(high));
    return;
  }
  if (!ids_.erase(id)) ids_.insert(id);
  anchor_ = id;
}

void CaptureSelection::retainVisible(const std::vector<Uuid>& visible) {
  dropInvisible(std::set<Uuid>(visible.begin(), visible.end()));
}

void CaptureSelection::toggleGroup(const std::set<Uuid>& group, const std::vector<Uuid>& visible) {
  const std::set<Uuid> shown(visible.begin(), visible.end());
  std::vector<Uuid> members;
  std::copy_if(group.begin(), group.end(), std::back_inserter(members),
               [&](const Uuid& id) { return shown.contains(id); });
  const bool allSelected =
      std::all_of(members.begin(), members.end(), [&](const Uuid& id) { return ids_.contains(id); });
  for (const Uuid& id : members) {
    if (allSelected) ids_.erase(id);
    else ids_.insert(id);
  }
  dropInvisible(shown);
}

void CaptureSelection::selectAll(const std::vector<Uuid>& visible) { ids_ = std::set<Uuid>(visible.begin(), visible.end()); }

void CaptureSelection::clear() noexcept {
  ids_.clear();
  anchor_.reset();
}

}  // namespace stowpad
