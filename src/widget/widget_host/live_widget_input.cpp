// LiveWidget and the user: a click opens the widget's URL; the context menu
// edits or removes the instance and changes its family.
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "live_widget.hpp"
#include "stowpad/platform/error.hpp"

namespace stowpad::host {
namespace {

constexpr const char* kEditWidget = "Edit Widget";
constexpr const char* kRemoveWidget = "Remove Widget";

const char* familyTitle(StowpadWidgetFamily family) {
  switch (family) {
    case STOWPAD_WIDGET_FAMILY_SMALL: return "Small";
    case STOWPAD_WIDGET_FAMILY_MEDIUM: return "Medium";
    case STOWPAD_WIDGET_FAMILY_LARGE: return "Large";
  }
  // Reached only by a value outside the three enumerators, which an enum filled in by a plug-in
  // can hold.
  return "Medium";
}

// The swapped connection passes `data` as the callback's first argument, so handlers can take just
// a LiveWidget*. The menu owns the appended item; the returned pointer is borrowed.
GtkWidget* menuItem(GtkWidget* menu, const char* label, GCallback activate, gpointer data) {
  GtkWidget* item = gtk_menu_item_new_with_label(label);
  g_signal_connect_swapped(item, "activate", activate, data);
  gtk_menu_shell_append(GTK_MENU_SHELL(menu), item);
  return item;
}

}  // namespace

// The opener runs as a child process that is not waited for here, so the main loop keeps turning.
// A std::exception is printed and swallowed, which leaves the widget running.
void LiveWidget::click() {
  try {
    const std::string url = widgetUrl(registration_);
    const pid_t child = startUrlOpener(url);
    trace_.event("open", [&](JsonWriter& out) {
      out.plainKey("url");
      out.string(url);
    });
    // Reaped when it ends; a failing opener has said why on standard error.
    g_child_watch_add(child, [](GPid pid, gint, gpointer) { g_spawn_close_pid(pid); }, nullptr);
  } catch (const std::exception& error) {
    std::fprintf(stderr, "stowpad-widget-host: %s\n", error.what());
  }
}

void LiveWidget::openMenu(const GdkEvent* trigger) {
  if (menu_ != nullptr) gtk_widget_destroy(menu_);
  menu_ = gtk_menu_new();
  // GObject sets menu_ to null when the menu goes away, so the next opening does not destroy a
  // dead one.
  g_object_add_weak_pointer(G_OBJECT(menu_), reinterpret_cast<gpointer*>(&menu_));
  menuItem(menu_, kEditWidget, G_CALLBACK(+[](LiveWidget* self) { self->editConfiguration(); }), this);
  menuItem(menu_, kRemoveWidget, G_CALLBACK(+[](LiveWidget* self) { self->removeWidget(); }), this);
  gtk_menu_shell_append(GTK_MENU_SHELL(menu_), gtk_separator_menu_item_new());
  GSList* group = nullptr;
  for (size_t i = 0; i < registration_.family_count; ++i) {
    const StowpadWidgetFamily family = registration_.families[i];
    GtkWidget* item = gtk_radio_menu_item_new_with_label(group, familyTitle(family));
    group = gtk_radio_menu_item_get_group(GTK_RADIO_MENU_ITEM(item));
    // Set before this item's handler is connected, so marking the current family is not taken for
    // a choice. GTK starts a group with its first item active: with Small, Medium, Large and
    // family_ medium, setting Medium switches Small off, and that does fire Small's handler.
    gtk_check_menu_item_set_active(GTK_CHECK_MENU_ITEM(item), family == family_);
    // Stored plus one and reduced again in the handler, because a family numbered 0 would be
    // stored as NULL, the same as no data.
    g_object_set_data(G_OBJECT(item), "stowpad-family", GINT_TO_POINTER(static_cast<int>(family) + 1));
    g_signal_connect(item, "toggled", G_CALLBACK(+[](GtkCheckMenuItem* toggled, LiveWidget* self) {
                       // One choice toggles two items, one off and one on; only the one now active
                       // may change the family.
                       if (!gtk_check_menu_item_get_active(toggled)) return;
                       const int chosen = GPOINTER_TO_INT(g_object_get_data(G_OBJECT(toggled), "stowpad-family"));
                       self->setFamily(static_cast<StowpadWidgetFamily>(chosen - 1));
                     }),
                     this);
    gtk_menu_shell_append(GTK_MENU_SHELL(menu_), item);
  }
  gtk_widget_show_all(menu_);
  gtk_menu_attach_to_widget(GTK_MENU(menu_), GTK_WIDGET(window_->window()), nullptr);
  gtk_menu_popup_at_pointer(GTK_MENU(menu_), trigger);
  trace_.event("menu", [&](JsonWriter& out) {
    out.plainKey("items");
    out.beginArray();
    GList* children = gtk_container_get_children(GTK_CONTAINER(menu_));
    for (GList* child = children; child != nullptr; child = child->next) {
      // The separator has no label of its own and is traced as "-". Labels belong to their items,
      // so only the list is freed.
      const gchar* label = GTK_IS_SEPARATOR_MENU_ITEM(child->data)
                               ? "-"
                               : gtk_menu_item_get_label(GTK_MENU_ITEM(child->data));
      out.string(label != nullptr ? label : "");
    }
    g_list_free(children);
    out.endArray();
  });
}

void LiveWidget::editConfiguration() {
  // A second request raises the open dialog rather than building another over its edits.
  if (dialog_) {
    dialog_->present();
    return;
  }
  dialog_ = std::make_unique<ConfigurationDialog>(
      registration_.configuration, configuration_,
      [this](const InstanceConfiguration& chosen) { saveConfiguration(chosen); },
      [this] {
        // The dialog is inside its own signal handler: let it go afterwards.
        g_idle_add(
            [](gpointer data) {
              static_cast<LiveWidget*>(data)->dialog_.reset();
              return G_SOURCE_REMOVE;
            },
            this);
      });
  dialog_->present();
  trace_.event("dialog", [&](JsonWriter& out) {
    out.plainKey("contents");
    out.raw(dialog_->describe());
  });
}

void LiveWidget::saveConfiguration(const InstanceConfiguration& configuration) {
  try {
    // The file is written first: if that fails, configuration_ keeps its old value and nothing is
    // reloaded.
    writeInstanceConfiguration(configurationPath_, configuration);
  } catch (const Error& error) {
    std::fprintf(stderr, "stowpad-widget-host: cannot save configuration %s: %s\n", configurationPath_.c_str(),
                 error.description().c_str());
    return;
  }
  configuration_ = configuration;
  trace_.event("saved", [&](JsonWriter& out) {
    out.plainKey("path");
    out.string(configurationPath_);
  });
  reload("configuration");
}

void LiveWidget::removeWidget() {
  // The removal is remembered before the file is deleted and the loop ends. A failed unlink is
  // reported but does not stop the exit, and ENOENT counts as success because the file is already
  // gone.
  state_.removed = true;
  remember();
  // The instance's own configuration goes with it; a file named with --config is
  // the user's and stays.
  if (ownConfiguration_ && ::unlink(configurationPath_.c_str()) != 0 && errno != ENOENT) {
    const Error failure = Error::posixWhile(errno, "cannot remove " + configurationPath_);
    std::fprintf(stderr, "stowpad-widget-host: %s\n", failure.description().c_str());
  }
  trace_.event("removed");
  quit(0);
}

void LiveWidget::setFamily(StowpadWidgetFamily family) {
  if (family == family_) return;
  family_ = family;
  state_.family = family;
  remember();
  // Resizing makes a new, unpainted back buffer, so the reload has to come after it.
  window_->resize(familySize(family));
  trace_.event("family", [&](JsonWriter& out) {
    out.plainKey("family");
    out.string(familyText(family));
  });
  reload("family");
}

void LiveWidget::quit(int status) {
  status_ = status;
  // This only asks the loop to stop; the calling handler still runs to its end.
  if (loop_ != nullptr) g_main_loop_quit(loop_);
}

gboolean LiveWidget::onSignal(gpointer data) {
  static_cast<LiveWidget*>(data)->quit(0);
  // Keeps the source installed, so a further signal also ends in quit(0).
  return G_SOURCE_CONTINUE;
}

}  // namespace stowpad::host
