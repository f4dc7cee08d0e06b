/*
 * Shows a widget's picture in a GTK 3 window and turns pointer events into calls of the owner's
 * handlers. The constructor settles whether the window is composited and whether it is a layer
 * surface, and later methods branch on those two flags. A frame goes from backBuffer(), where the
 * owner paints, through present(), which queues a redraw, to onDraw(), which copies it, and
 * onAfterPaint(), which reports it. Reporting needs show() first, as it connects the frame clock.
 * The callbacks get the object as a raw pointer, so the destructor detaches them before the window
 * goes.
 */
#include "widget_window.hpp"

#include <algorithm>
#include <cmath>

#ifdef GDK_WINDOWING_X11
#include <gdk/gdkx.h>
#endif
#ifdef GDK_WINDOWING_WAYLAND
#include <gdk/gdkwayland.h>
#endif
#ifdef STOWPAD_HAVE_LAYER_SHELL
#include <gtk-layer-shell.h>
#endif

#include "window_shape.hpp"

namespace stowpad::host {
namespace {

// Distance from the monitor's edges of a window placed without a remembered
// position, and how much of a remembered one must still lie on a monitor.
constexpr int kDefaultMargin = 24;
constexpr int kVisibleAtLeast = 32;

// Rounds up so that a fractional size is never cut off: 169.2 points give 170.
int pointsToPixels(double points) { return static_cast<int>(std::ceil(points)); }

GdkRectangle monitorArea(GdkMonitor* monitor) {
  GdkRectangle area{};
  gdk_monitor_get_workarea(monitor, &area);
  return area;
}

// GDK_IS_WAYLAND_DISPLAY exists only where GDK has its Wayland backend, so other builds answer
// false without looking.
bool isWaylandDisplay(GdkDisplay* display) {
#ifdef GDK_WINDOWING_WAYLAND
  return GDK_IS_WAYLAND_DISPLAY(display);
#else
  (void)display;
  return false;
#endif
}

// `position` when enough of a window of `size` there lies on some monitor, else
// the top-right corner of the primary monitor's work area.
WindowPosition placement(GdkDisplay* display, FamilySize size, std::optional<WindowPosition> position) {
  const int width = pointsToPixels(size.width);
  const int height = pointsToPixels(size.height);
  // A remembered position is tested against whole monitors, while the default below uses the work
  // area, so a window the user put under a panel stays there.
  if (position) {
    for (int i = 0; i < gdk_display_get_n_monitors(display); ++i) {
      GdkRectangle geometry{};
      gdk_monitor_get_geometry(gdk_display_get_monitor(display, i), &geometry);
      // The overlap is negative when the two are apart. A window 170 wide at x = 1900 on a monitor
      // spanning 0 to 1920 gives min(2070, 1920) - max(1900, 0) = 20, less than 32, so that
      // position is given up unless another monitor shows enough of it.
      const int overlapX = std::min(position->x + width, geometry.x + geometry.width) - std::max(position->x, geometry.x);
      const int overlapY =
          std::min(position->y + height, geometry.y + geometry.height) - std::max(position->y, geometry.y);
      if (overlapX >= kVisibleAtLeast && overlapY >= kVisibleAtLeast) return *position;
    }
  }
  // A display may name no primary monitor; the first one then stands in, and with no monitor at
  // all the margins themselves become the position.
  GdkMonitor* monitor = gdk_display_get_primary_monitor(display);
  if (monitor == nullptr && gdk_display_get_n_monitors(display) > 0) monitor = gdk_display_get_monitor(display, 0);
  if (monitor == nullptr) return {kDefaultMargin, kDefaultMargin};
  const GdkRectangle area = monitorArea(monitor);
  // On a work area 1920 wide starting at x = 0, a window 170 wide lands at 1920 - 170 - 24 = 1726.
  // The lower bound of 0 keeps a window wider than the area at its left edge.
  return {area.x + std::max(area.width - width - kDefaultMargin, 0), area.y + kDefaultMargin};
}

}  // namespace

WidgetWindow::WidgetWindow(FamilySize size, std::optional<WindowPosition> position, const std::string& title,
                           Handlers handlers)
    : size_(size), handlers_(std::move(handlers)) {
  window_ = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  // Takes a reference of the object's own, so window_ stays a valid pointer through
  // gtk_widget_destroy() until the destructor's unref.
  g_object_ref_sink(window_);
  gtk_window_set_title(GTK_WINDOW(window_), title.c_str());
  gtk_window_set_decorated(GTK_WINDOW(window_), FALSE);
  gtk_window_set_resizable(GTK_WINDOW(window_), FALSE);
  gtk_widget_set_size_request(window_, pointsToPixels(size.width), pointsToPixels(size.height));
  // Keeps GTK from painting the theme's background, which would cover the transparent parts.
  gtk_widget_set_app_paintable(window_, TRUE);

  // The visual has to be chosen before the window is realized, which show() does. composited_ is
  // set only when both a compositor and a visual with alpha are there; otherwise the window is
  // shaped or painted over white.
  GdkScreen* screen = gtk_widget_get_screen(window_);
  if (gdk_screen_is_composited(screen)) {
    if (GdkVisual* visual = gdk_screen_get_rgba_visual(screen)) {
      gtk_widget_set_visual(window_, visual);
      composited_ = true;
    }
  }
  // Button and motion events are delivered only to windows that ask for them.
  gtk_widget_add_events(window_, GDK_BUTTON_PRESS_MASK | GDK_BUTTON_RELEASE_MASK | GDK_POINTER_MOTION_MASK |
                                     GDK_STRUCTURE_MASK);
  g_signal_connect(window_, "draw", G_CALLBACK(onDraw), this);
  g_signal_connect(window_, "button-press-event", G_CALLBACK(onButtonPress), this);
  g_signal_connect(window_, "button-release-event", G_CALLBACK(onButtonRelease), this);
  g_signal_connect(window_, "motion-notify-event", G_CALLBACK(onMotion), this);
  g_signal_connect(window_, "configure-event", G_CALLBACK(onConfigure), this);
  g_signal_connect(window_, "notify::scale-factor", G_CALLBACK(onScaleFactor), this);
  // Comes last but still before realization, which layer-shell setup requires.
  placeOnDesktop(position);
}

// The order matters: callbacks are removed while the window and its clock still exist, so that
// destroying the window cannot call back into an object already being torn down.
WidgetWindow::~WidgetWindow() {
  stopTicks();
  if (frameClock_ != nullptr && afterPaintHandler_ != 0) g_signal_handler_disconnect(frameClock_, afterPaintHandler_);
  g_signal_handlers_disconnect_by_data(window_, this);
  gtk_widget_destroy(window_);
  g_object_unref(window_);
  if (backBuffer_ != nullptr) cairo_surface_destroy(backBuffer_);
}

// Chooses between the layer surface and an ordinary desktop window, and records the place so that
// onConfigure() does not report the initial placement as a move.
void WidgetWindow::placeOnDesktop(std::optional<WindowPosition> position) {
  GtkWindow* window = GTK_WINDOW(window_);
  GdkDisplay* display = gtk_widget_get_display(window_);
  const WindowPosition place = placement(display, size_, position);
#ifdef STOWPAD_HAVE_LAYER_SHELL
  if (isWaylandDisplay(display) && gtk_layer_is_supported()) {
    layerShell_ = true;
    // Must run before the window is realized, as it changes the kind of surface the window gets.
    gtk_layer_init_for_window(window);
    gtk_layer_set_namespace(window, "stowpad-widget");
    gtk_layer_set_layer(window, GTK_LAYER_SHELL_LAYER_BACKGROUND);
    // Anchoring to the top and left edges alone makes the two margins act as x and y coordinates;
    // position() and moveBy() rely on this.
    gtk_layer_set_anchor(window, GTK_LAYER_SHELL_EDGE_TOP, TRUE);
    gtk_layer_set_anchor(window, GTK_LAYER_SHELL_EDGE_LEFT, TRUE);
    gtk_layer_set_keyboard_mode(window, GTK_LAYER_SHELL_KEYBOARD_MODE_NONE);
    // Margins from the output's corner, as remembered (the workarea origin is
    // the output's on these compositors).
    gtk_layer_set_margin(window, GTK_LAYER_SHELL_EDGE_LEFT, std::max(place.x, 0));
    gtk_layer_set_margin(window, GTK_LAYER_SHELL_EDGE_TOP, std::max(place.y, 0));
    lastPosition_ = place;
    return;
  }
#endif
  (void)isWaylandDisplay;
  // Reached wherever the layer branch did not return. The hints are set before the window is first
  // mapped, so the window manager sees them from the start.
  gtk_window_set_type_hint(window, GDK_WINDOW_TYPE_HINT_DESKTOP);
  gtk_window_set_keep_below(window, TRUE);
  gtk_window_stick(window);
  gtk_window_set_skip_taskbar_hint(window, TRUE);
  gtk_window_set_skip_pager_hint(window, TRUE);
  gtk_window_set_focus_on_map(window, FALSE);
  gtk_window_move(window, place.x, place.y);
  lastPosition_ = place;
}

// Realizing first creates the window's frame clock, so the after-paint handler is in place before
// the first frame can be drawn.
void WidgetWindow::show() {
  gtk_widget_realize(window_);
  frameClock_ = gtk_widget_get_frame_clock(window_);
  if (frameClock_ != nullptr) {
    afterPaintHandler_ = g_signal_connect(frameClock_, "after-paint", G_CALLBACK(onAfterPaint), this);
  }
  gtk_widget_show(window_);
}

void WidgetWindow::resize(FamilySize size) {
  size_ = size;
  // The size request is also the smallest size GTK allows, so it has to change along with the
  // window or the window could not shrink.
  gtk_widget_set_size_request(window_, pointsToPixels(size.width), pointsToPixels(size.height));
  gtk_window_resize(GTK_WINDOW(window_), pointsToPixels(size.width), pointsToPixels(size.height));
  // Dropping the buffer makes the next backBuffer() call allocate one of the new size and mark the
  // shape stale. Until then present() does nothing and onDraw() paints nothing.
  if (backBuffer_ != nullptr) {
    cairo_surface_destroy(backBuffer_);
    backBuffer_ = nullptr;
  }
}

int WidgetWindow::scale() const noexcept { return std::max(gtk_widget_get_scale_factor(window_), 1); }

// On a layer surface the margins are the position, since such a surface is not placed by window
// coordinates.
WindowPosition WidgetWindow::position() const {
#ifdef STOWPAD_HAVE_LAYER_SHELL
  if (layerShell_) {
    return {gtk_layer_get_margin(GTK_WINDOW(window_), GTK_LAYER_SHELL_EDGE_LEFT),
            gtk_layer_get_margin(GTK_WINDOW(window_), GTK_LAYER_SHELL_EDGE_TOP)};
  }
#endif
  WindowPosition place;
  gtk_window_get_position(GTK_WINDOW(window_), &place.x, &place.y);
  return place;
}

unsigned long WidgetWindow::nativeId() const {
#ifdef GDK_WINDOWING_X11
  // The GdkWindow exists only once the window is realized, so the id is 0 before show() on X11
  // too.
  GdkWindow* window = gtk_widget_get_window(window_);
  if (window != nullptr && GDK_IS_X11_WINDOW(window)) return gdk_x11_window_get_xid(window);
#endif
  return 0;
}

// Returns the same surface until the scale changes or resize() drops it, so a caller should ask
// again for each frame instead of keeping the pointer. A widget 170 points wide at scale 2 gets
// 340 pixels.
cairo_surface_t* WidgetWindow::backBuffer() {
  const int s = scale();
  if (backBuffer_ != nullptr && backBufferScale_ == s) return backBuffer_;
  if (backBuffer_ != nullptr) cairo_surface_destroy(backBuffer_);
  backBuffer_ = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, pointsToPixels(size_.width * s),
                                           pointsToPixels(size_.height * s));
  // Lets painting code and onDraw() work in points while the surface holds full-resolution pixels.
  cairo_surface_set_device_scale(backBuffer_, s, s);
  backBufferScale_ = s;
  // A new buffer may have another outline, so the next present() has to derive the shape again.
  shapeStale_ = true;
  return backBuffer_;
}

void WidgetWindow::present() {
  if (backBuffer_ == nullptr) return;
  // Tells cairo that pixels may have been written past its drawing calls, so it uses no stale
  // cached copy.
  cairo_surface_mark_dirty(backBuffer_);
  // The shape is taken from the first frame presented after a buffer was made; later frames in the
  // same buffer keep it. Composited and layer windows need none.
  if (shapeStale_ && !composited_ && !layerShell_) updateShape();
  shapeStale_ = false;
  // Several calls before the next paint merge into one frame and one report.
  framePending_ = true;
  gtk_widget_queue_draw(window_);
}

// Without a compositor nothing shows through transparent pixels, so the window
// takes the widget's shape: every point with a pixel more than half opaque (at
// scales above 1 a point keeps all its pixels if any of them is).
void WidgetWindow::updateShape() {
  // Pending drawing must reach memory before the pixels are read directly.
  cairo_surface_flush(backBuffer_);
  // Uses the scale the buffer was made at, which may differ from the window's current one.
  const int s = backBufferScale_;
  const int width = cairo_image_surface_get_width(backBuffer_) / s;
  const int height = cairo_image_surface_get_height(backBuffer_) / s;
  const int stride = cairo_image_surface_get_stride(backBuffer_);
  const unsigned char* data = cairo_image_surface_get_data(backBuffer_);
  // Tests the s by s block of pixels behind one point: at scale 2, point (3, 1) covers columns 6
  // and 7 of rows 2 and 3. Alpha is the top byte of each 32-bit pixel, and 128 is the lowest value
  // that counts.
  auto opaque = [&](int x, int y) {
    for (int dy = 0; dy < s; ++dy) {
      const auto* row = reinterpret_cast<const std::uint32_t*>(data + static_cast<std::ptrdiff_t>(y * s + dy) * stride);
      for (int dx = 0; dx < s; ++dx) {
        if ((row[x * s + dx] >> 24) > 127) return true;
      }
    }
    return false;
  };
  cairo_region_t* region = windowShapeRegion(width, height, opaque);
  gtk_widget_shape_combine_region(window_, region);
  cairo_region_destroy(region);
}

gboolean WidgetWindow::onDraw(GtkWidget*, cairo_t* context, gpointer data) {
  auto* self = static_cast<WidgetWindow*>(data);
  if (self->backBuffer_ == nullptr) return TRUE;
  cairo_save(context);
  if (self->composited_) {
    // SOURCE replaces what is there, alpha included; the default operator would blend transparent
    // pixels over old content and leave it showing.
    cairo_set_operator(context, CAIRO_OPERATOR_SOURCE);
  } else {
    // The edge pixels the shape keeps are blended over white.
    cairo_set_source_rgb(context, 1, 1, 1);
    cairo_paint(context);
  }
  cairo_set_source_surface(context, self->backBuffer_, 0, 0);
  // Copies pixels without interpolation, which would blur the picture.
  cairo_pattern_set_filter(cairo_get_source(context), CAIRO_FILTER_NEAREST);
  cairo_paint(context);
  cairo_restore(context);
  // TRUE ends the signal here, so GTK's own drawing does not run on top.
  return TRUE;
}

// The clock fires after every paint, including ones that present() did not ask for; framePending_
// picks out the right ones. It is cleared before the handler runs, so the handler may present the
// next frame at once.
void WidgetWindow::onAfterPaint(GdkFrameClock*, gpointer data) {
  auto* self = static_cast<WidgetWindow*>(data);
  if (!self->framePending_) return;
  self->framePending_ = false;
  if (self->handlers_.presented) {
    // Make sure the frame is on the display server before saying so.
    gdk_display_sync(gtk_widget_get_display(self->window_));
    self->handlers_.presented();
  }
}

gboolean WidgetWindow::onButtonPress(GtkWidget*, GdkEventButton* event, gpointer data) {
  auto* self = static_cast<WidgetWindow*>(data);
  // GTK sends double and triple clicks as extra events after the ordinary presses; ignoring them
  // keeps the press state from being started over.
  if (event->type != GDK_BUTTON_PRESS) return TRUE;
  if (gdk_event_triggers_context_menu(reinterpret_cast<GdkEvent*>(event))) {
    // A press that opens the menu must not also end as a click when the button is released.
    self->pressed_ = false;
    if (self->handlers_.contextMenu) self->handlers_.contextMenu(reinterpret_cast<GdkEvent*>(event));
    return TRUE;
  }
  if (event->button == GDK_BUTTON_PRIMARY) {
    self->pressed_ = true;
    self->dragging_ = false;
    // A layer surface is tracked in its own coordinates, as a Wayland client does not know its
    // place on the screen. Elsewhere root coordinates are used, which stay put while the window
    // moves and are what gtk_window_begin_move_drag() expects.
    self->pressX_ = self->layerShell_ ? event->x : event->x_root;
    self->pressY_ = self->layerShell_ ? event->y : event->y_root;
  }
  return TRUE;
}

gboolean WidgetWindow::onMotion(GtkWidget* widget, GdkEventMotion* event, gpointer data) {
  auto* self = static_cast<WidgetWindow*>(data);
  // The button mask is checked as well, in case the release never arrived.
  if (!self->pressed_ || (event->state & GDK_BUTTON1_MASK) == 0) return FALSE;
  if (self->layerShell_) {
    // The press point is not updated during the drag. Pressed at x = 50 with the pointer now at
    // 62, the margin grows by 12, which brings the pointer back to 50 on the surface, so the next
    // difference starts from zero again.
    const double dx = event->x - self->pressX_;
    const double dy = event->y - self->pressY_;
    if (!self->dragging_) {
      gint threshold = 8;
      g_object_get(gtk_widget_get_settings(widget), "gtk-dnd-drag-threshold", &threshold, nullptr);
      // Movement of exactly the threshold still counts as a click; 8 stands only if the setting
      // cannot be read.
      if (std::hypot(dx, dy) <= threshold) return TRUE;
      self->dragging_ = true;
    }
    // The pointer keeps its place on the surface while the surface follows it.
    self->moveBy(dx, dy);
    return TRUE;
  }
  if (self->dragging_) return TRUE;
  gint threshold = 8;
  g_object_get(gtk_widget_get_settings(widget), "gtk-dnd-drag-threshold", &threshold, nullptr);
  if (std::hypot(event->x_root - self->pressX_, event->y_root - self->pressY_) <= threshold) return TRUE;
  self->dragging_ = true;
  // The window manager takes over the pointer from here and may swallow the release. Clearing
  // pressed_ now keeps a later release from becoming a click; the new position arrives through
  // onConfigure().
  self->pressed_ = false;
  gtk_window_begin_move_drag(GTK_WINDOW(self->window_), GDK_BUTTON_PRIMARY, static_cast<gint>(self->pressX_),
                             static_cast<gint>(self->pressY_), event->time);
  return TRUE;
}

void WidgetWindow::moveBy(double dx, double dy) {
#ifdef STOWPAD_HAVE_LAYER_SHELL
  GtkWindow* window = GTK_WINDOW(window_);
  const int left = gtk_layer_get_margin(window, GTK_LAYER_SHELL_EDGE_LEFT) + static_cast<int>(std::lround(dx));
  const int top = gtk_layer_get_margin(window, GTK_LAYER_SHELL_EDGE_TOP) + static_cast<int>(std::lround(dy));
  // Margins stop at 0, so the surface cannot be dragged past the top or left edge.
  gtk_layer_set_margin(window, GTK_LAYER_SHELL_EDGE_LEFT, std::max(left, 0));
  gtk_layer_set_margin(window, GTK_LAYER_SHELL_EDGE_TOP, std::max(top, 0));
#else
  (void)dx;
  (void)dy;
#endif
}

gboolean WidgetWindow::onButtonRelease(GtkWidget*, GdkEventButton* event, gpointer data) {
  auto* self = static_cast<WidgetWindow*>(data);
  if (event->button != GDK_BUTTON_PRIMARY) return TRUE;
  // Both outcomes are read before the state is reset, and the handlers run after it, so they find
  // no press in progress.
  const bool click = self->pressed_ && !self->dragging_;
  const bool dragged = self->dragging_;
  self->pressed_ = false;
  self->dragging_ = false;
  if (click && self->handlers_.click) self->handlers_.click();
  // Only layer surfaces report their move here, once at the end of the drag; other windows report
  // through onConfigure().
  if (dragged && self->layerShell_) {
    const WindowPosition place = self->position();
    self->lastPosition_ = place;
    if (self->handlers_.moved) self->handlers_.moved(place);
  }
  return TRUE;
}

// Configure events also come for size changes and repeats, so only a position unlike the last one
// is reported. FALSE lets GTK go on with its own handling of the event.
gboolean WidgetWindow::onConfigure(GtkWidget*, GdkEventConfigure*, gpointer data) {
  auto* self = static_cast<WidgetWindow*>(data);
  if (self->layerShell_) return FALSE;
  const WindowPosition place = self->position();
  if (!self->lastPosition_ || self->lastPosition_->x != place.x || self->lastPosition_->y != place.y) {
    self->lastPosition_ = place;
    if (self->handlers_.moved) self->handlers_.moved(place);
  }
  return FALSE;
}

// Only passes the news on; the buffer itself is replaced by the next backBuffer() call, which
// notices the new scale.
void WidgetWindow::onScaleFactor(GObject*, GParamSpec*, gpointer data) {
  auto* self = static_cast<WidgetWindow*>(data);
  if (self->handlers_.scaleChanged) self->handlers_.scaleChanged();
}

// While ticks are running this swaps the function but keeps the one registration, so two callbacks
// never run side by side.
void WidgetWindow::startTicks(std::function<bool(std::int64_t)> tick) {
  tick_ = std::move(tick);
  if (tickId_ == 0) tickId_ = gtk_widget_add_tick_callback(window_, onTick, this, nullptr);
}

void WidgetWindow::stopTicks() {
  if (tickId_ != 0) gtk_widget_remove_tick_callback(window_, tickId_);
  tickId_ = 0;
  tick_ = nullptr;
}

gboolean WidgetWindow::onTick(GtkWidget*, GdkFrameClock* clock, gpointer data) {
  auto* self = static_cast<WidgetWindow*>(data);
  if (self->tick_ && self->tick_(gdk_frame_clock_get_frame_time(clock))) return G_SOURCE_CONTINUE;
  // Returning G_SOURCE_REMOVE makes GTK drop the callback, so the id is cleared too; otherwise
  // stopTicks() would remove an id that is gone and startTicks() would not register again.
  self->tickId_ = 0;
  self->tick_ = nullptr;
  return G_SOURCE_REMOVE;
}

}  // namespace stowpad::host
