// WidgetBoxFilter::matches and the snapshot operations built on it: the selection
// a widget draws and the narrowing of a whole snapshot, arrivals included.

#include "stowpad/snapshot/widget_box_filter.hpp"

#include <algorithm>
#include <optional>
#include <string_view>
#include <unordered_set>
#include <utility>

#include "core/snapshot/id_text.hpp"
#include "stowpad/snapshot/widget_snapshot.hpp"

namespace stowpad {

using snapshot_detail::IdText;
using snapshot_detail::IdTextHash;

namespace {

// Exact text equality; string_view compares lengths first, so most mismatches
// cost nothing (this runs for every material of a snapshot, twice per build).
inline bool is(std::string_view text, std::string_view value) noexcept { return text == value; }
inline bool isPresent(const std::optional<std::string>& text, std::string_view value) noexcept {
  return text && is(*text, value);
}

}  // namespace

bool WidgetBoxFilter::matches(const WidgetMaterial& material) const noexcept {
  if (!is(scope, "all") && material.archived) return false;
  if (favoritesOnly && !material.favorite) return false;

  if (is(source, "manual")) {
    if (!isPresent(material.source, "manual")) return false;
  } else if (is(source, "clipboard")) {
    // Anything collected automatically counts, whatever its origin.
    if (!isPresent(material.origin, "clipboard") && !isPresent(material.source, "automatic")) return false;
  } else if (!is(source, "all")) {
    return false;
  }

  if (is(type, "all") || is(type, material.category)) return true;
  return is(type, "image") && is(material.category, "screenshot");
}

std::vector<WidgetMaterial> WidgetSnapshot::selected(const WidgetBoxFilter& filter) const {
  std::vector<const WidgetMaterial*> passing;
  passing.reserve(materials.size());
  for (const WidgetMaterial& material : materials) {
    if (filter.matches(material)) passing.push_back(&material);
  }
  // The canonical id text is upper-case hexadecimal at fixed positions, so its
  // text order is the order of the id's bytes. Stable, so repeated ids keep the
  // file's order and a not-a-number date cannot upset the sort. Sorting pointers
  // and copying once spares moving whole records around.
  std::stable_sort(passing.begin(), passing.end(), [](const WidgetMaterial* a, const WidgetMaterial* b) {
    if (a->date.seconds != b->date.seconds) return a->date.seconds < b->date.seconds;
    return a->id < b->id;
  });
  std::vector<WidgetMaterial> result;
  result.reserve(passing.size());
  for (const WidgetMaterial* material : passing) result.push_back(*material);
  return result;
}

namespace {

// Narrows the arrival recordings to the arriving cards in `visible`.
void narrowArrivals(WidgetSnapshot& snapshot, const std::unordered_set<IdText, IdTextHash>& visible) {
  std::vector<WidgetMotionReplay> arrivals;
  if (snapshot.precedingArrivals) arrivals = std::move(*snapshot.precedingArrivals);
  if (snapshot.replay) arrivals.push_back(std::move(*snapshot.replay));

  std::vector<WidgetMotionReplay> kept;
  kept.reserve(arrivals.size());
  std::unordered_set<std::string_view> keptIDs;
  for (WidgetMotionReplay& arrival : arrivals) {
    if (!arrival.arrivingIDs) continue;
    std::vector<std::string> ids;
    for (const std::string& id : *arrival.arrivingIDs) {
      const std::optional<IdText> text = IdText::from(id);
      if (text && visible.contains(*text)) ids.push_back(id);
    }
    if (ids.empty()) continue;
    if (ids.size() != arrival.arrivingIDs->size()) {
      keptIDs.clear();
      keptIDs.insert(ids.begin(), ids.end());
      for (WidgetMotionFrame& frame : arrival.frames) {
        std::erase_if(frame.poses, [&](const auto& entry) { return !keptIDs.contains(entry.first); });
      }
      arrival.arrivingIDs = std::move(ids);
    }
    kept.push_back(std::move(arrival));
  }

  snapshot.replay.reset();
  if (!kept.empty()) {
    snapshot.replay = std::move(kept.back());
    kept.pop_back();
  }
  snapshot.precedingArrivals = std::move(kept);
}

void narrow(WidgetSnapshot& snapshot, const WidgetBoxFilter& filter) {
  std::unordered_set<IdText, IdTextHash> visible;
  std::erase_if(snapshot.materials, [&](const WidgetMaterial& material) { return !filter.matches(material); });
  const bool hasArrivals = snapshot.replay || (snapshot.precedingArrivals && !snapshot.precedingArrivals->empty());
  if (hasArrivals) {
    // Archived materials can pass with scope "all" but never count as arriving.
    visible.reserve(snapshot.materials.size());
    for (const WidgetMaterial& material : snapshot.materials) {
      if (!material.archived) visible.insert(IdText(material.id));
    }
  }
  narrowArrivals(snapshot, visible);
}

}  // namespace

WidgetSnapshot WidgetSnapshot::filtered(const WidgetBoxFilter& filter) const& {
  WidgetSnapshot copy = *this;
  narrow(copy, filter);
  return copy;
}

WidgetSnapshot WidgetSnapshot::filtered(const WidgetBoxFilter& filter) && {
  WidgetSnapshot result = std::move(*this);
  narrow(result, filter);
  return result;
}

}  // namespace stowpad
