// BoxEntry: one timeline entry (when to show it, the snapshot already narrowed
// for the widget, the widget's filter and the pre-rendered pile, if any), and
// the rule that decides whether a card's arrival is replayed.
// Plain value (the pile is shared and immutable); safe to copy across threads.
#pragma once

#include <memory>

#include "stowpad/platform/timestamp.hpp"
#include "stowpad/snapshot/widget_box_filter.hpp"
#include "stowpad/snapshot/widget_snapshot.hpp"

namespace stowpad::widget {

struct RenderedPile;

struct BoxEntry {
  Timestamp date;
  WidgetSnapshot snapshot;  // filtered for `filter`
  WidgetBoxFilter filter;
  std::shared_ptr<const RenderedPile> pile;  // absent for small piles

  // The recording in which this card's arrival is to be replayed: the snapshot's
  // replay if it lists the card, else the latest preceding arrival listing it;
  // then only if the card is not archived, the recording ends where the card now
  // lies (within max(0.35 × the smaller side, 6) points, 0.25 radians and 1 point
  // of size) and the card actually moves in it (some frame more than 2 points or
  // 0.04 radians away from its end). Null otherwise. The pointer is into this
  // entry's snapshot.
  const WidgetMotionReplay* replay(const WidgetMaterial& material) const noexcept;
};

}  // namespace stowpad::widget
