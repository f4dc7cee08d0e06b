/*
 * Paints one entry at a chosen moment of its change; the previous entry's view is kept only when
 * there is something to animate, and its presence decides between a moving and a settled picture.
 */
#include "widget_scene.hpp"

#include <cmath>

namespace stowpad::widget {

WidgetScene::WidgetScene(const BoxEntry* previous, const BoxEntry& entry, const ViewEnvironment& environment)
    : view_(buildWidgetView(entry, environment)) {
  // A duration of 0 leaves before_ empty, which also spares progress() a division by zero.
  if (previous != nullptr && view_.animation && view_.animation->duration > 0) {
    before_ = buildWidgetView(*previous, environment);
  }
}

double WidgetScene::transitionDuration() const noexcept { return before_ ? view_.animation->duration : 0; }

double WidgetScene::progress(double seconds) const noexcept {
  if (!before_ || !std::isfinite(seconds)) return 1;
  const WidgetMotionReplay::FallTiming& timing = *view_.animation;
  return timingCurve(timing.first, timing.second, seconds / timing.duration);
}

std::unordered_map<std::string, CardMotion> WidgetScene::motionAt(double seconds) const {
  const double done = progress(seconds);
  // An empty map means no card is displaced, so a finished change paints the settled view.
  if (!before_ || done >= 1) return {};
  return changeMotion(*before_, view_, done);
}

bool WidgetScene::paint(cairo_surface_t* target, double seconds, double scale) {
  return painter_.paintInto(target, view_, scale, motionAt(seconds));
}

SurfaceHandle WidgetScene::paint(double seconds, double scale) {
  return painter_.paint(view_, scale, motionAt(seconds));
}

}  // namespace stowpad::widget
