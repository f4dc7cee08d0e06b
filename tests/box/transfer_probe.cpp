// transfer_probe: the other application of the box's drag-and-drop, clipboard
// and screenshot tests, on the test's display.
//
//   transfer_probe drop X Y      a 300x300 window at X,Y that takes one drop of
//                                text/uri-list or text/plain; prints "ready" once
//                                shown, then the target's name and the data
//                                (each on its own line) and ends
//   transfer_probe paste TARGET  prints the clipboard's data in TARGET; status 1
//                                when the clipboard does not offer it
//   transfer_probe source X Y TARGET FILE [TARGET FILE ...]
//                                a 200x200 window at X,Y from which a drag (button
//                                1) offers each TARGET with FILE's bytes; prints
//                                "ready" once shown, "sent TARGET" for each data
//                                request and "ended" when the drag ends, then ends
//   transfer_probe own TARGET FILE [TARGET FILE ...]
//                                takes the clipboard with those targets; prints
//                                "owned", and ends when another owner takes it
//   transfer_probe portal PNG    a screenshot portal on the session bus whose every
//                                screenshot is PNG; prints "ready" once it owns its
//                                name and "shot" for each screenshot asked for
//   transfer_probe pattern X Y W H
//                                a window at X,Y of W x H pixels painted with
//                                patternPixel(); prints "ready" once drawn
#include <gtk/gtk.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "transfer_pattern.hpp"

namespace {

void say(const char* text, const char* more = nullptr) {
  std::printf(more != nullptr ? "%s %s\n" : "%s\n", text, more);
  std::fflush(stdout);
}

void printData(GtkSelectionData* data) {
  gchar* target = gdk_atom_name(gtk_selection_data_get_target(data));
  gint length = 0;
  const guchar* bytes = gtk_selection_data_get_data_with_length(data, &length);
  // Written as bytes: a picture holds NULs.
  std::printf("%s\n", target);
  if (bytes != nullptr && length > 0) std::fwrite(bytes, 1, static_cast<std::size_t>(length), stdout);
  std::printf("\n");
  std::fflush(stdout);
  g_free(target);
}

GtkWidget* windowAt(int x, int y, int width, int height) {
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_decorated(GTK_WINDOW(window), FALSE);
  gtk_window_set_default_size(GTK_WINDOW(window), width, height);
  gtk_window_move(GTK_WINDOW(window), x, y);
  g_signal_connect(window, "map-event", G_CALLBACK(+[](GtkWidget*, GdkEvent*, gpointer) {
                     say("ready");
                     return FALSE;
                   }),
                   nullptr);
  return window;
}

int drop(int x, int y) {
  GtkWidget* window = windowAt(x, y, 300, 300);
  const GtkTargetEntry targets[] = {{const_cast<gchar*>("text/uri-list"), 0, 0},
                                    {const_cast<gchar*>("text/plain"), 0, 1}};
  gtk_drag_dest_set(window, GTK_DEST_DEFAULT_ALL, targets, 2, GDK_ACTION_COPY);
  g_signal_connect(window, "drag-data-received",
                   G_CALLBACK(+[](GtkWidget*, GdkDragContext*, gint, gint, GtkSelectionData* data, guint, guint) {
                     printData(data);
                     gtk_main_quit();
                   }),
                   nullptr);
  gtk_widget_show_all(window);
  gtk_main();
  return 0;
}

int paste(const char* target) {
  GtkClipboard* clipboard = gtk_clipboard_get(GDK_SELECTION_CLIPBOARD);
  GtkSelectionData* data = gtk_clipboard_wait_for_contents(clipboard, gdk_atom_intern(target, FALSE));
  if (data == nullptr || gtk_selection_data_get_length(data) < 0) return 1;
  printData(data);
  gtk_selection_data_free(data);
  return 0;
}

// TARGET FILE pairs: the targets offered and the bytes of each.
struct Offer {
  std::vector<std::string> targets;
  std::vector<std::string> bytes;
  GtkTargetList* list() const {
    GtkTargetList* out = gtk_target_list_new(nullptr, 0);
    for (std::size_t i = 0; i < targets.size(); ++i) {
      gtk_target_list_add(out, gdk_atom_intern(targets[i].c_str(), FALSE), 0, static_cast<guint>(i));
    }
    return out;
  }
  void fill(GtkSelectionData* data, guint info) const {
    gtk_selection_data_set(data, gtk_selection_data_get_target(data), 8,
                           reinterpret_cast<const guchar*>(bytes[info].data()), static_cast<gint>(bytes[info].size()));
    say("sent", targets[info].c_str());
  }
};

Offer readOffer(int count, char** pairs) {
  Offer offer;
  for (int i = 0; i + 1 < count; i += 2) {
    std::ifstream in(pairs[i + 1], std::ios::binary);
    offer.targets.emplace_back(pairs[i]);
    offer.bytes.emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  return offer;
}

int source(int x, int y, const Offer& offer) {
  GtkWidget* window = windowAt(x, y, 200, 200);
  GtkTargetList* targets = offer.list();
  gtk_drag_source_set(window, GDK_BUTTON1_MASK, nullptr, 0, GDK_ACTION_COPY);
  gtk_drag_source_set_target_list(window, targets);
  gtk_target_list_unref(targets);
  g_signal_connect(window, "drag-data-get",
                   G_CALLBACK(+[](GtkWidget*, GdkDragContext*, GtkSelectionData* data, guint info, guint,
                                  gpointer held) { static_cast<const Offer*>(held)->fill(data, info); }),
                   const_cast<Offer*>(&offer));
  g_signal_connect(window, "drag-end", G_CALLBACK(+[](GtkWidget*, GdkDragContext*, gpointer) {
                     say("ended");
                     // Data may still be asked for a moment after the drop.
                     g_timeout_add(500, +[](gpointer) {
                       gtk_main_quit();
                       return G_SOURCE_REMOVE;
                     }, nullptr);
                   }),
                   nullptr);
  gtk_widget_show_all(window);
  gtk_main();
  return 0;
}

int own(const Offer& offer) {
  GtkTargetList* targets = offer.list();
  gint count = 0;
  GtkTargetEntry* entries = gtk_target_table_new_from_list(targets, &count);
  gtk_target_list_unref(targets);
  const gboolean taken = gtk_clipboard_set_with_data(
      gtk_clipboard_get(GDK_SELECTION_CLIPBOARD), entries, static_cast<guint>(count),
      +[](GtkClipboard*, GtkSelectionData* data, guint info, gpointer held) {
        static_cast<const Offer*>(held)->fill(data, info);
      },
      +[](GtkClipboard*, gpointer) { gtk_main_quit(); }, const_cast<Offer*>(&offer));
  gtk_target_table_free(entries, count);
  if (!taken) return 1;
  say("owned");
  gtk_main();
  return 0;
}

int pattern(int x, int y, int width, int height) {
  GtkWidget* window = windowAt(x, y, width, height);
  gtk_widget_set_app_paintable(window, TRUE);
  cairo_surface_t* image = cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, height);
  auto* pixels = reinterpret_cast<std::uint32_t*>(cairo_image_surface_get_data(image));
  const int stride = cairo_image_surface_get_stride(image) / 4;
  for (int row = 0; row < height; ++row) {
    for (int column = 0; column < width; ++column) {
      pixels[row * stride + column] = stowpad::box::patternPixel(column, row);
    }
  }
  cairo_surface_mark_dirty(image);
  g_signal_connect(window, "draw", G_CALLBACK(+[](GtkWidget*, cairo_t* cr, gpointer held) {
                     cairo_set_source_surface(cr, static_cast<cairo_surface_t*>(held), 0, 0);
                     cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
                     cairo_paint(cr);
                     return TRUE;
                   }),
                   image);
  gtk_widget_show_all(window);
  gtk_main();
  cairo_surface_destroy(image);
  return 0;
}

constexpr const char* kPortalInterface = R"(<node>
  <interface name="org.freedesktop.portal.Screenshot">
    <method name="Screenshot">
      <arg type="s" name="parent_window" direction="in"/>
      <arg type="a{sv}" name="options" direction="in"/>
      <arg type="o" name="handle" direction="out"/>
    </method>
    <property name="version" type="u" access="read"/>
  </interface>
</node>)";

// Answers a Screenshot call as the desktop's portal does: the request's object
// path at once, then its Response (told to the caller alone) with the file.
void answerScreenshot(GDBusConnection* bus, const gchar* sender, GVariant* parameters,
                      GDBusMethodInvocation* invocation, const char* png) {
  const gchar* parent = nullptr;
  GVariant* options = nullptr;
  g_variant_get(parameters, "(&s@a{sv})", &parent, &options);
  const gchar* token = "t";
  g_variant_lookup(options, "handle_token", "&s", &token);
  std::string name = sender + 1;
  for (char& c : name) c = c == '.' ? '_' : c;
  const std::string path = "/org/freedesktop/portal/desktop/request/" + name + "/" + token;
  g_dbus_method_invocation_return_value(invocation, g_variant_new("(o)", path.c_str()));
  GVariantBuilder results;
  g_variant_builder_init(&results, G_VARIANT_TYPE_VARDICT);
  gchar* uri = g_filename_to_uri(png, nullptr, nullptr);
  g_variant_builder_add(&results, "{sv}", "uri", g_variant_new_string(uri));
  g_free(uri);
  g_dbus_connection_emit_signal(bus, sender, path.c_str(), "org.freedesktop.portal.Request", "Response",
                                g_variant_new("(ua{sv})", 0u, &results), nullptr);
  g_variant_unref(options);
  say("shot");
}

int portal(const char* png) {
  GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
  if (bus == nullptr) return 1;
  GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(kPortalInterface, nullptr);
  static const GDBusInterfaceVTable vtable{
      +[](GDBusConnection* connection, const gchar* sender, const gchar*, const gchar*, const gchar*,
          GVariant* parameters, GDBusMethodInvocation* invocation, gpointer held) {
        answerScreenshot(connection, sender, parameters, invocation, static_cast<const char*>(held));
      },
      +[](GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*, GError**, gpointer) {
        return g_variant_new_uint32(1);
      },
      nullptr, {}};
  g_dbus_connection_register_object(bus, "/org/freedesktop/portal/desktop", node->interfaces[0], &vtable,
                                    const_cast<char*>(png), nullptr, nullptr);
  g_bus_own_name_on_connection(
      bus, "org.freedesktop.portal.Desktop", G_BUS_NAME_OWNER_FLAGS_NONE,
      +[](GDBusConnection*, const gchar*, gpointer) { say("ready"); }, nullptr, nullptr, nullptr);
  gtk_main();
  g_dbus_node_info_unref(node);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  gtk_init(&argc, &argv);
  if (argc == 4 && std::strcmp(argv[1], "drop") == 0) return drop(std::atoi(argv[2]), std::atoi(argv[3]));
  if (argc == 3 && std::strcmp(argv[1], "paste") == 0) return paste(argv[2]);
  if (argc >= 6 && argc % 2 == 0 && std::strcmp(argv[1], "source") == 0) {
    const Offer offer = readOffer(argc - 4, argv + 4);
    return source(std::atoi(argv[2]), std::atoi(argv[3]), offer);
  }
  if (argc >= 4 && argc % 2 == 0 && std::strcmp(argv[1], "own") == 0) return own(readOffer(argc - 2, argv + 2));
  if (argc == 3 && std::strcmp(argv[1], "portal") == 0) return portal(argv[2]);
  if (argc == 6 && std::strcmp(argv[1], "pattern") == 0) {
    return pattern(std::atoi(argv[2]), std::atoi(argv[3]), std::atoi(argv[4]), std::atoi(argv[5]));
  }
  std::fprintf(stderr,
               "usage: transfer_probe drop X Y | paste TARGET | source X Y TARGET FILE ... | own TARGET FILE ... |"
               " portal PNG | pattern X Y W H\n");
  return 2;
}
