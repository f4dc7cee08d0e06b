// WidgetScene: one timeline entry made ready to be painted again and again, as a
// live window paints it: its view tree is built once, the change from the entry
// shown before it (the arrival transition) is kept with its timing curve, and
// one painter keeps the decoded pictures for every frame.
// A scene is used by one thread at a time.
#pragma once

#include <optional>

#include "box_entry.hpp"
#include "view_painter.hpp"
#include "view_tree.hpp"

namespace stowpad::widget {

class WidgetScene {
 public:
  // The scene of `entry`. When `previous` is given and the entry's view animates
  // its changes, the scene holds the change from `previous`; otherwise it has
  // none. Throws what building the views throws (allocation failures).
  WidgetScene(const BoxEntry* previous, const BoxEntry& entry, const ViewEnvironment& environment);

  // Seconds the change into this entry lasts; 0 when there is no animated change.
  double transitionDuration() const noexcept;

  // How far the change has come `seconds` after it started: the timing curve at
  // seconds / duration, clamped to [0, 1]; 1 without a change.
  double progress(double seconds) const noexcept;

  // The entry `seconds` into its change (at or after the duration, and for any
  // non-finite time: the settled entry) painted onto `target`, an ARGB32 image
  // surface, at `scale` pixels per point after clearing it. False when cairo
  // fails; the target then holds a partial picture.
  bool paint(cairo_surface_t* target, double seconds, double scale);

  // The same onto a new surface of the view's size at `scale`; null when it
  // cannot be made.
  SurfaceHandle paint(double seconds, double scale);

  const WidgetView& view() const noexcept { return view_; }

 private:
  std::unordered_map<std::string, CardMotion> motionAt(double seconds) const;

  WidgetView view_;
  std::optional<WidgetView> before_;  // set when the change is animated
  ViewPainter painter_;
};

}  // namespace stowpad::widget
