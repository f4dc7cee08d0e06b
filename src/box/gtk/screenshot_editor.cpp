/*
 * Takes a shot of the screen, shows it in a borderless window and encodes the part the user keeps.
 * `start` reads the X11 root window or asks the desktop portal, whose answer arrives later as a
 * D-Bus signal; both ways lead to `openEditor`. One heap-allocated Editor is shared by the
 * window's signal handlers and lives until the window's destroy signal. Pointer events feed its
 * selection, and Return or Escape ends it through `finish`. The `Done` callback is moved along at
 * each hand-over, so one holder at a time can call it.
 */
#include "screenshot_editor.hpp"

#include <algorithm>
#include <cmath>
#include <memory>

#ifdef GDK_WINDOWING_X11
#include <gdk/gdkx.h>
#endif

#include "native_window.hpp"
#include "screenshot_selection.hpp"

namespace stowpad::box::ScreenshotEditor {
namespace {

// Belongs to its window: openEditor allocates it and the destroy handler deletes it, so no
// reference to it may be used after the window is destroyed. It owns one reference on `shot`.
struct Editor {
  GtkWidget* window = nullptr;
  GdkPixbuf* shot = nullptr;
  // The window's size in points, which can be smaller than the shot's size in pixels.
  Size view;
  ScreenshotSelection selection{Size{1, 1}};
  Shown shown;
  Done done;
  bool finished = false;
  ~Editor() {
    if (shot != nullptr) g_object_unref(shot);
  }
};

// Window pixels (y downward) to view points (y upward).
Point viewPoint(const Editor& editor, double x, double y) { return Point{x, editor.view.height - y}; }

// Ends the editor once; a repeated call stops at the guard. Destroying the window leaves `editor`
// dangling, so `done` is moved to a local first and `outcome` comes by value.
void finish(Editor& editor, Outcome outcome) {
  if (editor.finished) return;
  // Must precede the destroy call, whose handler would otherwise take the closing for a cancel.
  editor.finished = true;
  if (GdkSeat* seat = gdk_display_get_default_seat(gtk_widget_get_display(editor.window))) gdk_seat_ungrab(seat);
  Done done = std::move(editor.done);
  gtk_widget_destroy(editor.window);  // frees `editor`
  done(std::move(outcome));
}

// Cuts the selection out of the shot and encodes it in memory. The selection is kept in view
// points, so it is first converted with the shot's real pixel size.
Outcome keptSelection(const Editor& editor) {
  const Size pixels{static_cast<double>(gdk_pixbuf_get_width(editor.shot)),
                    static_cast<double>(gdk_pixbuf_get_height(editor.shot))};
  const Rect area = editor.selection.pixels(pixels);
  // gdk-pixbuf makes no sub-pixbuf of zero width or height, so an empty area has to end here.
  if (area.isEmpty()) return {std::nullopt, "The selection holds no pixels."};
  // Shares the shot's pixels instead of copying them, and holds its own reference on the shot
  // until released below.
  GdkPixbuf* part = gdk_pixbuf_new_subpixbuf(editor.shot, static_cast<int>(area.minX()), static_cast<int>(area.minY()),
                                             static_cast<int>(area.width()), static_cast<int>(area.height()));
  gchar* buffer = nullptr;
  gsize length = 0;
  GError* failure = nullptr;
  const gboolean saved = gdk_pixbuf_save_to_buffer(part, &buffer, &length, "png", &failure, nullptr);
  g_object_unref(part);
  Outcome outcome;
  if (saved) {
    // The length is needed because PNG data contains zero bytes.
    outcome.png = std::string(buffer, length);
  } else {
    outcome.failure = std::string("The screenshot could not be encoded: ") + (failure ? failure->message : "");
  }
  g_free(buffer);
  if (failure != nullptr) g_error_free(failure);
  return outcome;
}

gboolean onDraw(GtkWidget*, cairo_t* cr, gpointer data) {
  const auto& editor = *static_cast<Editor*>(data);
  // A shot 3840 pixels wide in a view of 1920 points is drawn at 0.5. The width alone sets the
  // scale for both axes.
  const double scale = editor.view.width / gdk_pixbuf_get_width(editor.shot);
  cairo_save(cr);
  cairo_scale(cr, scale, scale);
  gdk_cairo_set_source_pixbuf(cr, editor.shot, 0, 0);
  cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_NEAREST);
  cairo_paint(cr);
  // Drops the image scale, since the rectangles below are in view points.
  cairo_restore(cr);
  // Outside the selection the shot is dimmed; the selection keeps its pixels.
  cairo_set_fill_rule(cr, CAIRO_FILL_RULE_EVEN_ODD);
  // This rectangle stays in the path. A selection added inside it is enclosed twice, which the
  // even-odd rule leaves unfilled.
  cairo_rectangle(cr, 0, 0, editor.view.width, editor.view.height);
  if (const std::optional<Rect>& r = editor.selection.rect()) {
    // Cairo counts downward from the top: in a view 1080 high, a selection reaching up to y 900
    // starts at 180.
    const double top = editor.view.height - r->maxY();
    cairo_rectangle(cr, r->minX(), top, r->width(), r->height());
    cairo_set_source_rgba(cr, 0, 0, 0, 0.45);
    cairo_fill(cr);
    cairo_set_line_width(cr, 1);
    cairo_set_source_rgba(cr, 1, 1, 1, 0.9);
    // The line is centred half a point outside the selection. With a left edge at 100 it covers 99
    // to 100 and hides none of the kept pixels.
    cairo_rectangle(cr, r->minX() - 0.5, top - 0.5, r->width() + 1, r->height() + 1);
    cairo_stroke(cr);
  } else {
    cairo_set_source_rgba(cr, 0, 0, 0, 0.25);
    cairo_fill(cr);
  }
  return TRUE;
}

gboolean onPress(GtkWidget* widget, GdkEventButton* event, gpointer data) {
  auto& editor = *static_cast<Editor*>(data);
  // GDK sends a double click's extra event with another type, so it does not start a second press.
  if (event->type != GDK_BUTTON_PRESS || event->button != GDK_BUTTON_PRIMARY) return TRUE;
  editor.selection.press(viewPoint(editor, event->x, event->y));
  gtk_widget_queue_draw(widget);
  return TRUE;
}

gboolean onMotion(GtkWidget* widget, GdkEventMotion* event, gpointer data) {
  auto& editor = *static_cast<Editor*>(data);
  if (!editor.selection.dragging()) return TRUE;
  editor.selection.drag(viewPoint(editor, event->x, event->y));
  gtk_widget_queue_draw(widget);
  return TRUE;
}

gboolean onRelease(GtkWidget* widget, GdkEventButton* event, gpointer data) {
  auto& editor = *static_cast<Editor*>(data);
  // A release without a drag in progress has nothing to end.
  if (event->button != GDK_BUTTON_PRIMARY || !editor.selection.dragging()) return TRUE;
  editor.selection.release(viewPoint(editor, event->x, event->y));
  gtk_widget_queue_draw(widget);
  return TRUE;
}

gboolean onKey(GtkWidget*, GdkEventKey* event, gpointer data) {
  auto& editor = *static_cast<Editor*>(data);
  switch (event->keyval) {
    case GDK_KEY_Escape:
      finish(editor, {});
      return TRUE;
    case GDK_KEY_Return:
    case GDK_KEY_KP_Enter:
    case GDK_KEY_ISO_Enter:
      // The argument is evaluated before finish runs, while the editor and its shot still exist.
      finish(editor, keptSelection(editor));
      return TRUE;
    default:
      return FALSE;
  }
}

// The keyboard grab waits for this event because GDK cannot grab to a window that is not viewable
// yet.
gboolean onMapped(GtkWidget* widget, GdkEvent*, gpointer data) {
  auto& editor = *static_cast<Editor*>(data);
  // Keys reach the editor with or without a window manager giving it focus.
  GdkWindow* native = gtk_widget_get_window(widget);
  if (GdkSeat* seat = gdk_display_get_default_seat(gtk_widget_get_display(widget))) {
    gdk_seat_grab(seat, native, GDK_SEAT_CAPABILITY_KEYBOARD, FALSE, nullptr, nullptr, nullptr, nullptr);
  }
  if (editor.shown) {
    // The size passed on is that of the whole shot in pixels, not of the view or the selection.
    editor.shown(x11WindowId(widget), gdk_pixbuf_get_width(editor.shot), gdk_pixbuf_get_height(editor.shot));
  }
  return FALSE;
}

// Shows `shot` (owned by the editor from here) over the whole screen.
void openEditor(GdkDisplay* display, GdkPixbuf* shot, Size view, Shown shown, Done done) {
  auto* editor = new Editor;
  editor->shot = shot;
  editor->view = view;
  editor->selection = ScreenshotSelection(view);
  editor->shown = std::move(shown);
  editor->done = std::move(done);
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  editor->window = window;
  gtk_window_set_screen(GTK_WINDOW(window), gdk_display_get_default_screen(display));
  gtk_window_set_title(GTK_WINDOW(window), "Screenshot");
  gtk_window_set_decorated(GTK_WINDOW(window), FALSE);
  gtk_window_set_keep_above(GTK_WINDOW(window), TRUE);
  gtk_window_set_skip_taskbar_hint(GTK_WINDOW(window), TRUE);
  const int width = static_cast<int>(std::lround(view.width));
  const int height = static_cast<int>(std::lround(view.height));
  gtk_window_set_default_size(GTK_WINDOW(window), width, height);
  // The default size is just a starting value; the size request makes it the minimum as well.
  gtk_widget_set_size_request(window, width, height);
  gtk_window_move(GTK_WINDOW(window), 0, 0);
  gtk_window_fullscreen(GTK_WINDOW(window));
  // Keeps GTK from painting the theme's background, as onDraw covers the whole window.
  gtk_widget_set_app_paintable(window, TRUE);
  gtk_widget_add_events(window, GDK_BUTTON_PRESS_MASK | GDK_BUTTON_RELEASE_MASK | GDK_POINTER_MOTION_MASK |
                                    GDK_KEY_PRESS_MASK);
  g_signal_connect(window, "draw", G_CALLBACK(onDraw), editor);
  g_signal_connect(window, "button-press-event", G_CALLBACK(onPress), editor);
  g_signal_connect(window, "motion-notify-event", G_CALLBACK(onMotion), editor);
  g_signal_connect(window, "button-release-event", G_CALLBACK(onRelease), editor);
  g_signal_connect(window, "key-press-event", G_CALLBACK(onKey), editor);
  g_signal_connect(window, "map-event", G_CALLBACK(onMapped), editor);
  // Runs however the window is closed. After finish only the delete is left; otherwise `done`
  // receives an empty Outcome first. The callback is moved out before it is called, and the editor
  // is freed last.
  g_signal_connect_swapped(window, "destroy", G_CALLBACK(+[](Editor* self) {
                             // Closed from outside: a cancel.
                             if (!self->finished && self->done) {
                               self->finished = true;
                               Done cancelled = std::move(self->done);
                               cancelled({});
                             }
                             delete self;
                           }), editor);
  gtk_widget_show_all(window);
  gtk_window_present(GTK_WINDOW(window));
}

#ifdef GDK_WINDOWING_X11
// Returns whether the request was dealt with, which includes a failed capture already reported
// through `done`. The callbacks come by reference and are untouched on false, so `start` can still
// hand them to the portal.
bool captureRoot(GdkDisplay* display, Shown& shown, Done& done) {
  if (!GDK_IS_X11_DISPLAY(display)) return false;
  GdkWindow* root = gdk_screen_get_root_window(gdk_display_get_default_screen(display));
  const Size view{static_cast<double>(gdk_window_get_width(root)), static_cast<double>(gdk_window_get_height(root))};
  GdkPixbuf* shot =
      gdk_pixbuf_get_from_window(root, 0, 0, static_cast<int>(view.width), static_cast<int>(view.height));
  if (shot == nullptr) {
    done({std::nullopt, "The screen could not be read."});
    return true;
  }
  openEditor(display, shot, view, std::move(shown), std::move(done));
  return true;
}
#endif

// The portal's answer to one request: the shot's file, or a failure.
struct PortalRequest {
  GdkDisplay* display;
  Shown shown;
  Done done;
  // A reference owned by the request until the answer arrives or the call fails.
  GDBusConnection* bus = nullptr;
  guint subscription = 0;
};

// Takes over the request and frees it on return. Unsubscribing first means no later signal can
// reach the freed request.
void portalAnswered(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*, GVariant* parameters,
                    gpointer data) {
  std::unique_ptr<PortalRequest> request(static_cast<PortalRequest*>(data));
  g_dbus_connection_signal_unsubscribe(request->bus, request->subscription);
  // In the portal's protocol 0 is success, 1 a cancel by the user and 2 any other ending.
  guint32 response = 2;
  GVariant* results = nullptr;
  g_variant_get(parameters, "(u@a{sv})", &response, &results);
  const gchar* uri = nullptr;
  if (results != nullptr) g_variant_lookup(results, "uri", "&s", &uri);
  // `uri` points into `results`, so the path has to be made before `results` is released. It stays
  // null for an unsuccessful response or a URI that is no local file.
  gchar* path = response == 0 && uri != nullptr ? g_filename_from_uri(uri, nullptr, nullptr) : nullptr;
  GdkPixbuf* shot = path != nullptr ? gdk_pixbuf_new_from_file(path, nullptr) : nullptr;
  g_free(path);
  if (results != nullptr) g_variant_unref(results);
  g_object_unref(request->bus);
  if (shot == nullptr) {
    // An empty failure text marks the user's cancel.
    request->done({std::nullopt, response == 1 ? "" : "The desktop did not hand over a screenshot."});
    return;
  }
  // The shot covers the whole desktop in device pixels; the editor shows it at
  // the screen's scale, one point per point.
  GdkMonitor* monitor = gdk_display_get_primary_monitor(request->display);
  // A display need not name a primary monitor, so the first one stands in; with no monitor the
  // scale is 1.
  if (monitor == nullptr) monitor = gdk_display_get_monitor(request->display, 0);
  const double scale = monitor != nullptr ? std::max(gdk_monitor_get_scale_factor(monitor), 1) : 1;
  openEditor(request->display, shot,
             Size{gdk_pixbuf_get_width(shot) / scale, gdk_pixbuf_get_height(shot) / scale},
             std::move(request->shown), std::move(request->done));
}

// Subscribes to the answer, then makes the call. The request passes to portalAnswered if the call
// succeeds and is cleaned up here if it fails.
void askPortal(GdkDisplay* display, Shown shown, Done done) {
  GError* failure = nullptr;
  GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &failure);
  if (bus == nullptr) {
    done({std::nullopt, std::string("No session bus for the screenshot portal: ") + failure->message});
    g_error_free(failure);
    return;
  }
  // The request's object path is known before the call, so its answer cannot be missed.
  std::string sender = g_dbus_connection_get_unique_name(bus) + 1;
  // The portal builds the path from the caller's bus name without its colon and with dots
  // replaced: ":1.42" becomes "1_42".
  for (char& c : sender) c = c == '.' ? '_' : c;
  const std::string token = "stowpad" + std::to_string(g_random_int());
  const std::string path = "/org/freedesktop/portal/desktop/request/" + sender + "/" + token;
  auto* request = new PortalRequest{display, std::move(shown), std::move(done), bus, 0};
  // No match rule is needed because the portal addresses the signal to this connection. Without a
  // free function, unsubscribing does not delete `request`.
  request->subscription = g_dbus_connection_signal_subscribe(
      bus, "org.freedesktop.portal.Desktop", "org.freedesktop.portal.Request", "Response", path.c_str(), nullptr,
      G_DBUS_SIGNAL_FLAGS_NO_MATCH_RULE, portalAnswered, request, nullptr);
  GVariantBuilder options;
  g_variant_builder_init(&options, G_VARIANT_TYPE_VARDICT);
  g_variant_builder_add(&options, "{sv}", "handle_token", g_variant_new_string(token.c_str()));
  g_variant_builder_add(&options, "{sv}", "interactive", g_variant_new_boolean(FALSE));
  // Blocks for at most 10 seconds, and just for the call's reply; the user's answer comes
  // separately through the signal.
  GVariant* reply = g_dbus_connection_call_sync(
      bus, "org.freedesktop.portal.Desktop", "/org/freedesktop/portal/desktop", "org.freedesktop.portal.Screenshot",
      "Screenshot", g_variant_new("(sa{sv})", "", &options), nullptr, G_DBUS_CALL_FLAGS_NONE, 10000, nullptr,
      &failure);
  if (reply != nullptr) {
    g_variant_unref(reply);
    return;
  }
  // Has to come before the delete, or a late signal would be given a freed request.
  g_dbus_connection_signal_unsubscribe(bus, request->subscription);
  Done failed = std::move(request->done);
  delete request;
  g_object_unref(bus);
  failed({std::nullopt, std::string("The screenshot portal failed: ") + failure->message});
  g_error_free(failure);
}

}  // namespace

// A failed root capture, a missing session bus or a failed portal call runs `done` before this
// returns.
void start(GdkDisplay* display, Shown shown, Done done) {
#ifdef GDK_WINDOWING_X11
  // STOWPAD_SCREENSHOT_PORTAL=1 asks the portal on X11 too (the tests' stand-in portal).
  const bool portal = g_strcmp0(g_getenv("STOWPAD_SCREENSHOT_PORTAL"), "1") == 0;
  if (!portal && captureRoot(display, shown, done)) return;
#endif
  askPortal(display, std::move(shown), std::move(done));
}

}  // namespace stowpad::box::ScreenshotEditor
