// transfer_probe: the other application of the box's drag-and-drop and
// clipboard tests, on the test's display.
//
//   transfer_probe drop X Y      a 300x300 window at X,Y that takes one drop of
//                                text/uri-list or text/plain; prints "ready" once
//                                shown, then the target's name and the data
//                                (each on its own line) and ends
//   transfer_probe paste TARGET  prints the clipboard's data in TARGET; status 1
//                                when the clipboard does not offer it
#include <gtk/gtk.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

void printData(GtkSelectionData* data) {
  gchar* target = gdk_atom_name(gtk_selection_data_get_target(data));
  gint length = 0;
  const guchar* bytes = gtk_selection_data_get_data_with_length(data, &length);
  std::printf("%s\n%.*s\n", target, length, reinterpret_cast<const char*>(bytes));
  std::fflush(stdout);
  g_free(target);
}

int drop(int x, int y) {
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_default_size(GTK_WINDOW(window), 300, 300);
  gtk_window_move(GTK_WINDOW(window), x, y);
  const GtkTargetEntry targets[] = {{const_cast<gchar*>("text/uri-list"), 0, 0},
                                    {const_cast<gchar*>("text/plain"), 0, 1}};
  gtk_drag_dest_set(window, GTK_DEST_DEFAULT_ALL, targets, 2, GDK_ACTION_COPY);
  g_signal_connect(window, "drag-data-received",
                   G_CALLBACK(+[](GtkWidget*, GdkDragContext*, gint, gint, GtkSelectionData* data, guint, guint) {
                     printData(data);
                     gtk_main_quit();
                   }),
                   nullptr);
  g_signal_connect(window, "map-event", G_CALLBACK(+[](GtkWidget*, GdkEvent*, gpointer) {
                     std::printf("ready\n");
                     std::fflush(stdout);
                     return FALSE;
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

}  // namespace

int main(int argc, char** argv) {
  gtk_init(&argc, &argv);
  if (argc == 4 && std::strcmp(argv[1], "drop") == 0) return drop(std::atoi(argv[2]), std::atoi(argv[3]));
  if (argc == 3 && std::strcmp(argv[1], "paste") == 0) return paste(argv[2]);
  std::fprintf(stderr, "usage: transfer_probe drop X Y | paste TARGET\n");
  return 2;
}
