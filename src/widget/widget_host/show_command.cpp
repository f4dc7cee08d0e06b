#include "show_command.hpp"

#include <gtk/gtk.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "host_commands.hpp"
#include "live_widget.hpp"
#include "stowpad/snapshot/widget_snapshot.hpp"

namespace stowpad::host {
namespace {

// Whether the desktop asks for dark application styles: the freedesktop
// settings portal's colour scheme (1 = prefer dark), when a session bus is
// there to ask, else a GTK theme variant named ":dark".
bool desktopPrefersDark() {
  if (const char* theme = std::getenv("GTK_THEME"); theme != nullptr && std::strstr(theme, ":dark") != nullptr) {
    return true;
  }
  const char* bus = std::getenv("DBUS_SESSION_BUS_ADDRESS");
  if (bus == nullptr || *bus == '\0') return false;
  GDBusConnection* connection = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
  if (connection == nullptr) return false;
  GVariant* reply = g_dbus_connection_call_sync(
      connection, "org.freedesktop.portal.Desktop", "/org/freedesktop/portal/desktop",
      "org.freedesktop.portal.Settings", "Read", g_variant_new("(ss)", "org.freedesktop.appearance", "color-scheme"),
      G_VARIANT_TYPE("(v)"), G_DBUS_CALL_FLAGS_NONE, 500, nullptr, nullptr);
  bool dark = false;
  if (reply != nullptr) {
    GVariant* outer = nullptr;
    g_variant_get(reply, "(v)", &outer);
    // The portal wraps the value once more in a variant.
    GVariant* value = outer;
    while (value != nullptr && g_variant_is_of_type(value, G_VARIANT_TYPE_VARIANT)) {
      GVariant* inner = g_variant_get_variant(value);
      g_variant_unref(value);
      value = inner;
    }
    if (value != nullptr && g_variant_is_of_type(value, G_VARIANT_TYPE_UINT32)) dark = g_variant_get_uint32(value) == 1;
    if (value != nullptr) g_variant_unref(value);
    g_variant_unref(reply);
  }
  g_object_unref(connection);
  return dark;
}

// The widget shows what was last published into the shared folder; without a
// snapshot it shows an empty box, which a new user would take for a fault.
void noteMissingSnapshot() {
  const std::optional<std::string> folder = WidgetSnapshot::sharedDirectory();
  if (folder && WidgetSnapshot::read(folder)) return;
  const std::string where = folder ? "in \"" + *folder + "\"" : "(no shared folder: set STOWPAD_GROUP_CONTAINER)";
  std::fprintf(stderr,
               "stowpad-widget-host: no widget snapshot %s yet, so the box is empty.\n"
               "stowpad-widget-host: publish one with `stowpadctl snapshot`; after that every change made\n"
               "stowpad-widget-host: with stowpadctl publishes it again.\n",
               where.c_str());
}

}  // namespace

int show(const StowpadWidgetRegistration& registration, const ShowOptions& options) {
  // What the process holds before the window opens (the plug-in is loaded).
  ShowTrace(options.trace).event("start", [](JsonWriter& out) {
    out.plainKey("rssKilobytes");
    out.integer(residentKilobytes());
  });
  // The widget is painted with cairo; OpenGL would only load the display's GL
  // driver, which GTK probes on X11 when it starts. Measured under Xvfb: the
  // resident set with the window open fell from 87 MiB to 35 MiB. A user's own
  // GDK_GL setting is kept.
  g_setenv("GDK_GL", "disable", FALSE);
  noteMissingSnapshot();
  if (!gtk_init_check(nullptr, nullptr)) {
    throw Error::application(ApplicationErrorCode::displayUnavailable, "cannot open a display to show the widget on (is DISPLAY or WAYLAND_DISPLAY set?)");
  }
  // The widget's face keeps the colours its rendering mode fixes; the menu and
  // the editor follow the desktop's dark or light preference.
  if (desktopPrefersDark()) {
    g_object_set(gtk_settings_get_default(), "gtk-application-prefer-dark-theme", TRUE, nullptr);
  }
  LiveWidget widget(registration, options);
  return widget.run();
}

}  // namespace stowpad::host
