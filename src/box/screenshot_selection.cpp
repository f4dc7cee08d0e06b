/*
 * Turns a press, its drags and a release into a selection rectangle. The press picks the mode and
 * stores the gesture's starting state; each drag recomputes the selection from that state, so
 * clamping in one drag does not carry into the next.
 */
#include "screenshot_selection.hpp"

#include <algorithm>
#include <cmath>

#include "stowpad/geometry/screenshot_geometry.hpp"

namespace stowpad::box {

namespace sg = ScreenshotGeometry;

Point ScreenshotSelection::clamped(Point p) const {
  return Point{std::clamp(p.x, 0.0, view_.width), std::clamp(p.y, 0.0, view_.height)};
}

std::int64_t ScreenshotSelection::edgesAt(Point p) const {
  if (!rect_) return 0;
  const Rect& r = *rect_;
  // Within the grip of the selection's outline, on either side of it.
  if (p.x < r.minX() - kGrip || p.x > r.maxX() + kGrip || p.y < r.minY() - kGrip || p.y > r.maxY() + kGrip) return 0;
  std::int64_t edges = 0;
  // The min side wins when both are in reach: with sides at 10 and 18, x = 14 is 4 from each and
  // gives minXEdge.
  if (std::abs(p.x - r.minX()) <= kGrip) {
    edges |= sg::minXEdge;
  } else if (std::abs(p.x - r.maxX()) <= kGrip) {
    edges |= sg::maxXEdge;
  }
  if (std::abs(p.y - r.minY()) <= kGrip) {
    edges |= sg::minYEdge;
  } else if (std::abs(p.y - r.maxY()) <= kGrip) {
    edges |= sg::maxYEdge;
  }
  return edges;
}

void ScreenshotSelection::press(Point p) {
  pressed_ = clamped(p);
  edges_ = edgesAt(p);
  // Tested before the inside check because the grip band also reaches kGrip into the selection.
  if (edges_ != 0) {
    mode_ = Mode::resizing;
    start_ = *rect_;
  } else if (rect_ && rect_->contains(p)) {
    mode_ = Mode::moving;
    start_ = *rect_;
  } else {
    mode_ = Mode::drawing;
    rect_.reset();
  }
}

void ScreenshotSelection::drag(Point p) {
  const Vector delta{p.x - pressed_.x, p.y - pressed_.y};
  switch (mode_) {
    case Mode::none:
      return;
    case Mode::moving:
      rect_ = sg::moved(start_, delta, bounds());
      return;
    case Mode::resizing:
      rect_ = sg::resized(start_, delta, edges_, bounds());
      return;
    case Mode::drawing: {
      const Point to = clamped(p);
      const Rect drawn(std::min(to.x, pressed_.x), std::min(to.y, pressed_.y), std::abs(to.x - pressed_.x),
                       std::abs(to.y - pressed_.y));
      // The mode stays drawing, so a later drag can bring the selection back.
      if (drawn.isEmpty()) {
        rect_.reset();
      } else {
        rect_ = drawn;
      }
      return;
    }
  }
}

void ScreenshotSelection::release(Point p) {
  // Must run before the mode is cleared, or the release point would be ignored.
  drag(p);
  mode_ = Mode::none;
}

Rect ScreenshotSelection::pixels(Size pixels) const { return sg::pixels(rect_.value_or(bounds()), view_, pixels); }

}  // namespace stowpad::box
