// WidgetWindow: the borderless GTK window a live widget lives in, sitting on the
// desktop. On Wayland compositors with the layer-shell protocol it is a surface
// of the background layer placed by margins from the top-left corner; on X11 it
// carries the desktop type hint and is kept below, sticky and out of the
// taskbar and pager. With a compositor the window is transparent outside the
// widget; without one it is shaped to the widget's opaque pixels.
//
// The window shows a back buffer of premultiplied ARGB32 pixels at the window's
// scale factor, so what is painted there reaches the screen pixel for pixel.
// Pointer input becomes a click (a press and release that did not move), a
// context-menu request, or a drag that moves the window.
// GTK objects: used on the GTK main thread only.
#pragma once

#include <gtk/gtk.h>

#include <functional>
#include <optional>

#include "host_commands.hpp"

namespace stowpad::host {

struct WindowPosition {
  int x = 0;
  int y = 0;
};

class WidgetWindow {
 public:
  struct Handlers {
    std::function<void()> click;
    std::function<void(const GdkEvent* trigger)> contextMenu;
    std::function<void(WindowPosition)> moved;  // the window came to rest somewhere else
    std::function<void()> scaleChanged;         // the back buffer must be painted again
    std::function<void()> presented;            // a painted frame reached the window
  };

  // A window of `size` points titled `title`, at `position` when given (clamped
  // onto a monitor), else near the top-right corner of the primary monitor. It is
  // not shown until show().
  WidgetWindow(FamilySize size, std::optional<WindowPosition> position, const std::string& title, Handlers handlers);
  ~WidgetWindow();
  WidgetWindow(const WidgetWindow&) = delete;
  WidgetWindow& operator=(const WidgetWindow&) = delete;

  void show();
  // Changes the window's size; the back buffer is made anew (and must be painted).
  void resize(FamilySize size);

  FamilySize size() const noexcept { return size_; }
  int scale() const noexcept;
  WindowPosition position() const;
  // The X11 window id, or 0 on other displays.
  unsigned long nativeId() const;
  GtkWindow* window() const noexcept { return GTK_WINDOW(window_); }

  // The back buffer: size × scale pixels. Paint into it, then present().
  cairo_surface_t* backBuffer();
  void present();

  // Runs `tick` once per frame of the display (the frame clock's time in
  // microseconds) until it returns false.
  void startTicks(std::function<bool(std::int64_t frameMicroseconds)> tick);
  void stopTicks();

 private:
  static gboolean onDraw(GtkWidget*, cairo_t* context, gpointer self);
  static gboolean onButtonPress(GtkWidget*, GdkEventButton* event, gpointer self);
  static gboolean onButtonRelease(GtkWidget*, GdkEventButton* event, gpointer self);
  static gboolean onMotion(GtkWidget*, GdkEventMotion* event, gpointer self);
  static gboolean onConfigure(GtkWidget*, GdkEventConfigure* event, gpointer self);
  static void onScaleFactor(GObject*, GParamSpec*, gpointer self);
  static void onAfterPaint(GdkFrameClock*, gpointer self);
  static gboolean onTick(GtkWidget*, GdkFrameClock* clock, gpointer self);

  void placeOnDesktop(std::optional<WindowPosition> position);
  void updateShape();
  void moveBy(double dx, double dy);

  GtkWidget* window_ = nullptr;
  FamilySize size_;
  Handlers handlers_;
  bool layerShell_ = false;
  bool composited_ = false;
  cairo_surface_t* backBuffer_ = nullptr;
  int backBufferScale_ = 0;
  bool shapeStale_ = true;
  bool framePending_ = false;
  gulong afterPaintHandler_ = 0;
  GdkFrameClock* frameClock_ = nullptr;

  // Pointer: a press that may become a click or a drag.
  bool pressed_ = false;
  bool dragging_ = false;
  double pressX_ = 0;  // root coordinates of the press
  double pressY_ = 0;
  WindowPosition dragOrigin_;
  std::optional<WindowPosition> lastPosition_;

  guint tickId_ = 0;
  std::function<bool(std::int64_t)> tick_;
};

}  // namespace stowpad::host
