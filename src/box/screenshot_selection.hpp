// ScreenshotSelection: the selection of a screenshot editor that shows a
// captured screen at `view` size: a press outside the selection starts a new
// one dragged out from there, a press inside moves it, a press on its edge
// (within kGrip of a side) resizes it, all by ScreenshotGeometry's rules and
// within the view. Points are view points with y upward (the editor turns its
// pointer's window pixels into them). The selection converts into image
// pixels by ScreenshotGeometry::pixels.
// Not synchronised; one thread.
#pragma once

#include <cstdint>
#include <optional>

#include "stowpad/geometry/values.hpp"

namespace stowpad::box {

class ScreenshotSelection {
 public:
  // How near a side (in points, either way) a press grabs it.
  static constexpr double kGrip = 6;

  explicit ScreenshotSelection(Size view) : view_(view) {}

  void press(Point p);
  void drag(Point p);
  void release(Point p);

  // The selection; nothing before one was made or when the last one drawn
  // had no area.
  const std::optional<Rect>& rect() const noexcept { return rect_; }
  // The edge bits (ScreenshotGeometry) a press at `p` would grab; 0 inside or away.
  std::int64_t edgesAt(Point p) const;
  bool dragging() const noexcept { return mode_ != Mode::none; }
  // The image pixels of the selection (the whole image when nothing is
  // selected) for an image of `pixels` shown at the view's size; the null
  // rectangle when they do not overlap.
  Rect pixels(Size pixels) const;
  Rect bounds() const noexcept { return Rect(Point{0, 0}, view_); }

 private:
  enum class Mode { none, drawing, moving, resizing };
  Point clamped(Point p) const;

  Size view_;
  std::optional<Rect> rect_;
  Mode mode_ = Mode::none;
  Point pressed_;
  Rect start_;
  std::int64_t edges_ = 0;
};

}  // namespace stowpad::box
