// BoxWindow's archived collections: the windows that show one (a read-only
// pile) and what their menus do to the collection.
#include <algorithm>

#include "box_window.hpp"
#include "stowpad/platform/error.hpp"
#include "stowpad/platform/file_system.hpp"
#include "stowpad/time/calendar.hpp"

namespace stowpad::box {

// The home box stores its placement under the library root itself and an archive window under the
// root joined with "#" and the collection's id, so root /a/box gives /a/box for the one and
// /a/box/#<id> for the other. Each window thus remembers its own size and place.
std::string BoxWindow::placementKey() const {
  return isArchive() ? fs::join(library_.root(), "#" + options_.collection->string()) : library_.root();
}

// With no library object open the list is empty, so callers can loop over the result without a
// null check.
std::vector<CaptureCollection> BoxWindow::collections() const {
  return library_.library() ? library_.library()->collections() : std::vector<CaptureCollection>{};
}

// Only for an archive window, because options_.collection is dereferenced without a test. An
// unnamed collection is titled by its day and number, such as the day's text followed by " #3".
// When no collection has the id, the old title stays.
void BoxWindow::updateTitle() {
  for (const CaptureCollection& collection : collections()) {
    if (collection.id != *options_.collection) continue;
    const std::string title = collection.name ? *collection.name
                                              : Calendar::current().dayText(collection.date) + " #" +
                                                    std::to_string(collection.number);
    gtk_window_set_title(GTK_WINDOW(window_), ("Stowpad archive: " + title).c_str());
  }
}

// Destroys the window from an idle callback, so the handler that asked for it can still finish
// using the window. The callback runs once, as it returns G_SOURCE_REMOVE.
void BoxWindow::closeSoon() {
  g_idle_add(+[](gpointer data) {
    gtk_widget_destroy(static_cast<GtkWidget*>(data));
    return G_SOURCE_REMOVE;
  }, window_);
}

// Keeps at most one window for each collection: an entry of archives_ with the same id is raised
// instead of building a second one.
void BoxWindow::openCollection(const Uuid& batch) {
  for (const std::unique_ptr<BoxWindow>& open : archives_) {
    if (open->options_.collection == batch) {
      open->present();
      return;
    }
  }
  BoxOptions options = options_;
  options.collection = batch;
  // The copied options may carry a size that overrides the remembered preset; without it the
  // archive opens by its own remembered placement.
  options.size.reset();
  try {
    // The constructor throws when the library cannot be read. That happens before push_back runs,
    // so archives_ is unchanged and the error is shown in this window.
    archives_.push_back(std::make_unique<BoxWindow>(application_, std::move(options)));
  } catch (const Error& error) {
    showMessage(error.description());
    return;
  }
  BoxWindow* opened = archives_.back().get();
  // Closing the archive's window lets go of it once its handlers have returned.
  g_signal_connect(opened->window(), "destroy", G_CALLBACK(+[](GtkWidget* window, gpointer data) {
                     auto* self = static_cast<BoxWindow*>(data);
                     // A captureless callback takes one pointer, so owner and widget travel in a
                     // heap pair, which the callback deletes on its single run.
                     g_idle_add(+[](gpointer held) {
                       auto* pair = static_cast<std::pair<BoxWindow*, GtkWidget*>*>(held);
                       auto& list = pair->first->archives_;
                       std::erase_if(list, [&](const std::unique_ptr<BoxWindow>& w) {
                         return GTK_WIDGET(w->window()) == pair->second;
                       });
                       delete pair;
                       return G_SOURCE_REMOVE;
                     }, new std::pair<BoxWindow*, GtkWidget*>(self, window));
                   }), this);
  opened->present();
}

// Needs an archive window. The id is copied first, so the change works on a value of its own.
void BoxWindow::restoreCollection() {
  const Uuid batch = *options_.collection;
  change("restore", [&](BoxLibrary& library) { library.restore(batch); });
}

// Runs a modal dialog and returns once it is answered. The field starts with the present name, or
// empty for an unnamed collection.
void BoxWindow::renameCollection() {
  GtkWidget* dialog = gtk_dialog_new_with_buttons("Rename Collection", GTK_WINDOW(window_), GTK_DIALOG_MODAL,
                                                  "_Cancel", GTK_RESPONSE_CANCEL, "_Rename", GTK_RESPONSE_ACCEPT,
                                                  nullptr);
  GtkWidget* entry = gtk_entry_new();
  for (const CaptureCollection& collection : collections()) {
    if (collection.id == *options_.collection && collection.name) {
      gtk_entry_set_text(GTK_ENTRY(entry), collection.name->c_str());
    }
  }
  // Enter in the field counts as Rename only through both calls: the entry activates the default
  // button, and the next line makes that button Rename.
  gtk_entry_set_activates_default(GTK_ENTRY(entry), TRUE);
  gtk_dialog_set_default_response(GTK_DIALOG(dialog), GTK_RESPONSE_ACCEPT);
  gtk_container_add(GTK_CONTAINER(gtk_dialog_get_content_area(GTK_DIALOG(dialog))), entry);
  gtk_widget_show_all(dialog);
  trace("rename-field", Json::object());
  const bool accepted = gtk_dialog_run(GTK_DIALOG(dialog)) == GTK_RESPONSE_ACCEPT;
  // Copied before the dialog is destroyed, because the entry owns the text it returns.
  const std::string name = gtk_entry_get_text(GTK_ENTRY(entry));
  gtk_widget_destroy(dialog);
  if (!accepted) return;
  const Uuid batch = *options_.collection;
  change("rename", [&](BoxLibrary& library) { library.renameCollection(batch, name); });
}

}  // namespace stowpad::box
