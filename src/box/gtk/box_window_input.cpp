// BoxWindow's pointer and window events: presses on the grip resize, on the
// rim or empty space move the window, on cards go to the scene's gestures;
// window positions feed the pile motion.
#include <cmath>

#include "box_transfer.hpp"
#include "box_window.hpp"
#include "stowpad/geometry/box_window_geometry.hpp"
#include "window_shape.hpp"

namespace stowpad::box {
namespace {

// Rounds to the nearest pixel, halves away from zero: 12.5 becomes 13 and -12.5 becomes -13.
int toPixels(double value) { return static_cast<int>(std::lround(value)); }

// The setting is in milliseconds and the scene's times are in seconds, so 400 is returned as 0.4.
// The initial 400 serves as the fallback.
double doubleClickInterval(GtkWidget* widget) {
  gint interval = 400;
  g_object_get(gtk_widget_get_settings(widget), "gtk-double-click-time", &interval, nullptr);
  return interval / 1000.0;
}

}  // namespace

// Looks for the window's own monitor, then the primary one, then the first. Before the window is
// realized there is no GdkWindow to ask about, and with no monitor at all a 1920 by 1080 area is
// assumed.
Rect BoxWindow::screenUp() const {
  GdkDisplay* display = gtk_widget_get_display(window_);
  GdkWindow* native = gtk_widget_get_window(window_);
  GdkMonitor* monitor = native != nullptr ? gdk_display_get_monitor_at_window(display, native) : nullptr;
  if (monitor == nullptr) monitor = gdk_display_get_primary_monitor(display);
  if (monitor == nullptr && gdk_display_get_n_monitors(display) > 0) monitor = gdk_display_get_monitor(display, 0);
  GdkRectangle area{0, 0, 1920, 1080};
  if (monitor != nullptr) gdk_monitor_get_workarea(monitor, &area);
  // Screen coordinates with y upward: the bottom of the work area is y = its top + height below 0.
  return Rect(area.x, -(area.y + area.height), area.width, area.height);
}

// Same flipped axis as screenUp(): a window at y = 50 with height 400 gets its bottom at -450 and
// its top, maxY, at -50. Negating maxY therefore gives the GTK position back.
Rect BoxWindow::frameUp(int x, int y, Size size) const { return Rect(x, -(y + size.height), size.width, size.height); }

void BoxWindow::moveWindowTo(int x, int y) {
  gtk_window_move(GTK_WINDOW(window_), x, y);
}

// Called when a move or resize ends, so the window may pass the limit during the drag and is set
// right on release. Only the vertical place is corrected; x stays as it was.
void BoxWindow::keepBelowScreenTop() {
  int x = 0;
  int y = 0;
  gtk_window_get_position(GTK_WINDOW(window_), &x, &y);
  const Rect held = BoxWindowGeometry::constrained(frameUp(x, y, size_), screenUp());
  // A limit of maxY = -27 means the window's top belongs at y = 27. The comparison below avoids a
  // move request when it is there already.
  const int top = toPixels(-held.maxY());
  if (top != y) moveWindowTo(x, top);
}

void BoxWindow::resized(Size size) {
  // Configure events arrive for plain moves too, and setSize() and onMotion() apply a size before
  // its event comes; equal sizes end here without a new layout or trace.
  if (size == size_) return;
  size_ = size;
  // The scene works in the content area inside the rim, so it gets that size and not the window's.
  scene_->resize(contentRect(size).size);
  updateShape();
  Json fields = Json::object();
  fields.set("width", size.width);
  fields.set("height", size.height);
  trace("resized", std::move(fields));
  wake();
}

// Applies the preset at once instead of waiting for the configure event, and leaves writing the
// placement to the delayed timer. An archive window changes only its own placement, not the
// default for other boxes.
void BoxWindow::setSize(BoxSize size) {
  placement_.size = size;
  // Boxes that remember no size of their own open at the one chosen last.
  if (!isArchive() && preferences_.boxSize != size) {
    preferences_.boxSize = size;
    savePreferences();
  }
  const Size points = windowSize(size);
  gtk_window_resize(GTK_WINDOW(window_), toPixels(points.width), toPixels(points.height));
  resized(points);
  if (placementSource_ == 0) placementSource_ = g_timeout_add(kPlacementDelayMs, onPlacementSettled, this);
}

// Without a compositor nothing shows through transparent corners: the window
// takes the rounded outline's shape.
void BoxWindow::updateShape() {
  // A shape can only be set on a realized window, and with a compositor the transparent corners
  // are enough.
  if (composited_ || !gtk_widget_get_realized(window_)) return;
  const int width = toPixels(size_.width);
  const int height = toPixels(size_.height);
  const Rect bounds(0, 0, size_.width, size_.height);
  cairo_region_t* region = host::windowShapeRegion(width, height, [&](int x, int y) {
    // Tests the centre of each pixel, with y turned upward: at height 400, row 0 is tested at
    // 399.5 and row 399 at 0.5.
    return WindowResizeGeometry::inside(Point{x + 0.5, height - y - 0.5}, bounds, 0);
  });
  gtk_widget_shape_combine_region(window_, region);
  cairo_region_destroy(region);
}

// Decides what the whole press will do and stores it in press_, which onMotion() and
// onButtonRelease() then follow. The outline's grip is tested before the rim, and the rest belongs
// to the scene.
gboolean BoxWindow::onButtonPress(GtkWidget*, GdkEventButton* event, gpointer data) {
  auto* self = static_cast<BoxWindow*>(data);
  if (event->type != GDK_BUTTON_PRESS) return TRUE;  // counts are ours (clickCount)
  const Point up{event->x, self->size_.height - event->y};
  const Rect bounds(0, 0, self->size_.width, self->size_.height);
  if (gdk_event_triggers_context_menu(reinterpret_cast<GdkEvent*>(event))) {
    // Ends a gesture in progress before the menu takes over the pointer.
    self->scene_->cancelPointer();
    popUpMenu(*self, self->materialAt(event->x, event->y), reinterpret_cast<GdkEvent*>(event));
    return TRUE;
  }
  if (event->button != GDK_BUTTON_PRIMARY || !WindowResizeGeometry::inside(up, bounds, 0)) return TRUE;
  // Root coordinates, because the window itself moves during a drag; distances measured inside it
  // would shift along with it.
  self->pressRootX_ = event->x_root;
  self->pressRootY_ = event->y_root;
  gtk_window_get_position(GTK_WINDOW(self->window_), &self->pressWindowX_, &self->pressWindowY_);
  self->pressSize_ = self->size_;
  self->edges_ = WindowResizeGeometry::edges(up, bounds);
  if (!self->edges_.isEmpty()) {
    self->press_ = Press::resize;
  } else if (WindowResizeGeometry::isInRim(up, bounds)) {
    self->press_ = Press::move;
  } else {
    const Point p = self->contentPoint(event->x, event->y);
    // The scene gets presses on empty space as well, since it counts the clicks that lead to the
    // note field. Whether a card was hit only decides how a drag is treated.
    self->scene_->press(p, monotonicSeconds(), self->clickCount(event));
    self->press_ = self->scene_->cardAt(p) ? Press::scene : Press::blank;
    self->wake();
  }
  return TRUE;
}

// Move and resize are computed from the place and size at the press, not from the previous event,
// so rounding does not add up over a long drag.
gboolean BoxWindow::onMotion(GtkWidget* widget, GdkEventMotion* event, gpointer data) {
  auto* self = static_cast<BoxWindow*>(data);
  self->pointerAt_ = Point{event->x, event->y};
  const double dx = event->x_root - self->pressRootX_;
  const double dy = event->y_root - self->pressRootY_;
  switch (self->press_) {
    case Press::resize: {
      const Rect start = self->frameUp(self->pressWindowX_, self->pressWindowY_, self->pressSize_);
      // The pointer's dy grows downward and the frame's y upward, hence the minus: 10 pixels down
      // becomes -10.
      const Rect frame = WindowResizeGeometry::resized(start, Vector{dx, -dy}, self->edges_, self->screenUp());
      const Size size{std::round(frame.width()), std::round(frame.height())};
      self->moveWindowTo(toPixels(frame.minX()), toPixels(-frame.maxY()));
      gtk_window_resize(GTK_WINDOW(self->window_), toPixels(size.width), toPixels(size.height));
      // Called directly because onConfigure() ignores sizes during a resize press, where late
      // events could carry an older size.
      self->resized(size);
      return TRUE;
    }
    case Press::blank: {
      gint threshold = 8;
      g_object_get(gtk_widget_get_settings(widget), "gtk-dnd-drag-threshold", &threshold, nullptr);
      self->scene_->pointerMoved(self->contentPoint(event->x, event->y), monotonicSeconds());
      // With a threshold of 8, an offset of (5, 5) is about 7.07 long and stays a click; (6, 6) is
      // about 8.49 and starts a move. The window then follows by the full offset since the press.
      if (std::hypot(dx, dy) <= threshold) return TRUE;
      // Empty space dragged: the whole box moves.
      self->scene_->cancelPointer();
      self->press_ = Press::move;
      [[fallthrough]];
    }
    case Press::move:
      self->moveWindowTo(self->pressWindowX_ + toPixels(dx), self->pressWindowY_ + toPixels(dy));
      return TRUE;
    case Press::scene:
      // Must come before the scene sees the motion: once the card has left, the drag belongs to
      // GTK and press_ is none.
      if (self->dragOut(event)) return TRUE;
      [[fallthrough]];
    case Press::none:
      self->scene_->pointerMoved(self->contentPoint(event->x, event->y), monotonicSeconds());
      // No card is hovered yet, so the question is left open in hoverPending_ instead of being
      // settled by this event.
      if (self->press_ == Press::none && !self->scene_->pointer().hovered()) self->hoverPending_ = true;
      self->wake();
      return TRUE;
  }
  return TRUE;
}

gboolean BoxWindow::onButtonRelease(GtkWidget*, GdkEventButton* event, gpointer data) {
  auto* self = static_cast<BoxWindow*>(data);
  if (event->button != GDK_BUTTON_PRIMARY) return TRUE;
  // Cleared before anything else runs, so handlers called below, such as opening a material, find
  // no press in progress.
  const Press press = std::exchange(self->press_, Press::none);
  if (press == Press::move || press == Press::resize) {
    self->keepBelowScreenTop();
    return TRUE;
  }
  // There is no press to finish, for instance after the card was dragged out of the window.
  if (press == Press::none) return TRUE;
  const PointerOutcome outcome = self->scene_->release(self->contentPoint(event->x, event->y), monotonicSeconds(),
                                                       doubleClickInterval(self->window_));
  self->wake();
  if (outcome.kind == PointerOutcome::Kind::open && outcome.id) {
    // The lookup can give null, in which case nothing is opened.
    if (const BoxMaterial* material = self->scene_->material(*outcome.id)) self->openMaterial(*material);
  } else if (outcome.kind == PointerOutcome::Kind::noteField && !self->isArchive()) {
    self->showNoteField(Point{event->x, event->y});
  } else if (outcome.kind == PointerOutcome::Kind::thrown) {
    Json fields = Json::object();
    fields.set("id", outcome.id ? outcome.id->string() : std::string());
    fields.set("dx", outcome.velocity.dx);
    fields.set("dy", outcome.velocity.dy);
    self->trace("thrown", std::move(fields));
  }
  return TRUE;
}

// Turns the scene's card drag into a GTK drag once the pointer leaves the window. False means
// nothing was changed, so onMotion() goes on dragging within the pile; that includes a material
// that has no transfer targets. The right and bottom edges count as outside: at width 300, x =
// 299.5 is inside and 300 is not.
bool BoxWindow::dragOut(GdkEventMotion* event) {
  const bool inside = event->x >= 0 && event->y >= 0 && event->x < size_.width && event->y < size_.height;
  const std::optional<Uuid> id = scene_->pointer().draggedCard();
  if (inside || !id) return false;
  const BoxMaterial* material = scene_->material(*id);
  GtkTargetList* targets = material != nullptr ? transferTargets(*material) : nullptr;
  if (targets == nullptr) return false;
  // A copy, since the receiver asks for the data later, when the pile may have been reloaded.
  // onDragDataGet() reads it and onDragEnd() clears it.
  dragged_ = *material;
  // The card stays in the pile where it was let go.
  scene_->cancelPointer();
  press_ = Press::none;
  gtk_drag_begin_with_coordinates(window_, targets, GDK_ACTION_COPY, GDK_BUTTON_PRIMARY,
                                  reinterpret_cast<GdkEvent*>(event), -1, -1);
  // GTK holds its own reference for the drag, so the one from transferTargets() is released here.
  gtk_target_list_unref(targets);
  Json fields = Json::object();
  fields.set("id", id->string());
  trace("drag-out", std::move(fields));
  wake();
  return true;
}

void BoxWindow::onDragDataGet(GtkWidget*, GdkDragContext*, GtkSelectionData* data, guint info, guint, gpointer self) {
  const auto& dragged = static_cast<BoxWindow*>(self)->dragged_;
  if (dragged) fillTransfer(data, info, *dragged);
}

void BoxWindow::onDragEnd(GtkWidget*, GdkDragContext*, gpointer self) {
  auto* box = static_cast<BoxWindow*>(self);
  box->dragged_.reset();
  box->trace("drag-end", Json::object());
}

gboolean BoxWindow::onLeave(GtkWidget*, GdkEventCrossing* event, gpointer data) {
  auto* self = static_cast<BoxWindow*>(data);
  // Leaving during a press must not end the gesture, as a drag goes on outside the window.
  // Crossings caused by a grab, such as a menu's, are not real departures either.
  if (self->press_ == Press::none && event->mode == GDK_CROSSING_NORMAL) {
    self->pointerAt_.reset();
    self->scene_->cancelPointer();
    self->hoverPending_ = false;
    gtk_widget_queue_draw(self->window_);
  }
  return FALSE;
}

gboolean BoxWindow::onConfigure(GtkWidget*, GdkEventConfigure* event, gpointer data) {
  auto* self = static_cast<BoxWindow*>(data);
  const std::pair<int, int> position{event->x, event->y};
  if (self->press_ != Press::resize) self->resized(Size{static_cast<double>(event->width), static_cast<double>(event->height)});
  // An event with an unchanged position, as after a pure resize, gives the pile no motion sample.
  if (self->position_ == position) return FALSE;
  self->position_ = position;
  // Screen y grows downward; the motion model wants it upward.
  const PileMotion::Sample sample =
      self->scene_->windowMoved(Point{static_cast<double>(event->x), -static_cast<double>(event->y)}, monotonicSeconds());
  Json fields = Json::object();
  fields.set("x", event->x);
  fields.set("y", event->y);
  fields.set("dvx", sample.deltaVelocity.dx);
  fields.set("dvy", sample.deltaVelocity.dy);
  fields.set("shaking", sample.isShaking);
  self->trace("motion", std::move(fields));
  self->wake();
  // A running timer is not restarted, so a long drag writes at most about once per 400 ms. The
  // position is read when the timer fires, not when it starts.
  if (self->placementSource_ == 0) {
    self->placementSource_ = g_timeout_add(kPlacementDelayMs, onPlacementSettled, self);
  }
  return FALSE;
}

gboolean BoxWindow::onPlacementSettled(gpointer data) {
  auto* self = static_cast<BoxWindow*>(data);
  // Cleared first, so the next move or size change can start a new timer.
  self->placementSource_ = 0;
  // Without a configure event so far there is no known position; the earlier x and y are then
  // written again with the current size.
  if (self->position_) {
    self->placement_.x = self->position_->first;
    self->placement_.y = self->position_->second;
  }
  try {
    BoxSettings::writePlacement(self->placementKey(), self->placement_);
  } catch (const Error& error) {
    self->showMessage(error.description());
  }
  return G_SOURCE_REMOVE;
}

}  // namespace stowpad::box
