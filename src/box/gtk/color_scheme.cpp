/*
 * Carries the desktop's color scheme into GTK's dark-theme setting. followColorScheme sends one
 * asynchronous Read to the portal and subscribes to its change signal; both callbacks run from the
 * main loop and pass the value to apply. The value's reference goes with it: apply releases what
 * it is given, so a callback that does not call apply must release the value itself.
 */
#include "color_scheme.hpp"

#include <gtk/gtk.h>

namespace stowpad::box {
namespace {

constexpr const char* kPortal = "org.freedesktop.portal.Desktop";
constexpr const char* kPath = "/org/freedesktop/portal/desktop";
constexpr const char* kSettings = "org.freedesktop.portal.Settings";

// Applies a color-scheme value (a variant holding a uint32, possibly wrapped).
void apply(GVariant* value) {
  // A value such as <<uint32 1>> sheds one wrapper per turn; the inner reference is taken before
  // the outer is dropped.
  while (value != nullptr && g_variant_is_of_type(value, G_VARIANT_TYPE_VARIANT)) {
    GVariant* inner = g_variant_get_variant(value);
    g_variant_unref(value);
    value = inner;
  }
  if (value == nullptr) return;
  if (g_variant_is_of_type(value, G_VARIANT_TYPE_UINT32)) {
    const guint32 scheme = g_variant_get_uint32(value);
    // 0 states no preference and leaves GTK's setting alone; 1 sets dark, other values light.
    if (GtkSettings* settings = gtk_settings_get_default(); settings != nullptr && scheme != 0) {
      g_object_set(settings, "gtk-application-prefer-dark-theme", scheme == 1 ? TRUE : FALSE, nullptr);
    }
  }
  g_variant_unref(value);
}

}  // namespace

void followColorScheme() {
  GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
  if (bus == nullptr) return;
  g_dbus_connection_call(
      bus, kPortal, kPath, kSettings, "Read", g_variant_new("(ss)", "org.freedesktop.appearance", "color-scheme"),
      G_VARIANT_TYPE("(v)"), G_DBUS_CALL_FLAGS_NONE, 2000, nullptr,
      +[](GObject* source, GAsyncResult* result, gpointer) {
        GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, nullptr);
        // An error or no answer within 2000 ms ends here, leaving GTK's setting untouched.
        if (reply == nullptr) return;
        GVariant* value = nullptr;
        g_variant_get(reply, "(v)", &value);
        apply(value);
        g_variant_unref(reply);
      },
      nullptr);
  g_dbus_connection_signal_subscribe(
      bus, kPortal, kSettings, "SettingChanged", kPath, "org.freedesktop.appearance", G_DBUS_SIGNAL_FLAGS_NONE,
      +[](GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*, GVariant* parameters, gpointer) {
        const gchar* area = nullptr;
        const gchar* key = nullptr;
        GVariant* value = nullptr;
        g_variant_get(parameters, "(&s&sv)", &area, &key, &value);
        if (g_strcmp0(key, "color-scheme") == 0) {
          apply(value);
        } else if (value != nullptr) {
          // Other appearance keys arrive here too, as the subscription filters only by area.
          g_variant_unref(value);
        }
      },
      nullptr, nullptr);
  // The connection stays for the subscription; the process holds it to its end.
}

}  // namespace stowpad::box
