// The card's and the box's menus and what their items do: opening (xdg-open
// with an argument vector, never a shell), showing in the file manager,
// copying, library changes, export, sizes, preferences and the note field.
#include <gtk/gtk.h>

#include <algorithm>
#include <functional>

#include "box_transfer.hpp"
#include "box_window.hpp"
#include "native_window.hpp"
#include "stowpad/platform/error.hpp"
#include "stowpad/platform/file_system.hpp"
#include "stowpad/platform/freedesktop_trash.hpp"
#include "stowpad/time/calendar.hpp"

namespace stowpad::box {
namespace {

// Runs argv (found on PATH) without waiting, in the box's environment without
// `hidden` (a variable the box set only for itself); false when it could not start.
bool spawn(const std::vector<std::string>& argv, const char* hidden, std::string& error) {
  // The words stay owned by `argv`; these pointers only borrow them for the call. g_spawn_async()
  // takes gchar** and does not write to the words, so casting the const away is sound. The closing
  // nullptr is how GLib finds the end of the array.
  std::vector<gchar*> pointers;
  for (const std::string& word : argv) pointers.push_back(const_cast<gchar*>(word.c_str()));
  pointers.push_back(nullptr);
  // g_get_environ() gives a copy, so taking `hidden` out changes what the child sees and not the
  // box's own environment. g_environ_unsetenv() takes over the list it is handed and returns the
  // one to use from then on, hence the reassignment. The list is freed once, whether the start
  // worked or not.
  gchar** environment = g_get_environ();
  if (hidden != nullptr) environment = g_environ_unsetenv(environment, hidden);
  GError* failure = nullptr;
  // Without the do-not-reap flag GLib collects the ended child itself, so no pid is asked for and
  // no child watch is needed. A true result means the program was started; how it exits is not
  // seen here.
  const gboolean started = g_spawn_async(nullptr, pointers.data(), environment,
                                         static_cast<GSpawnFlags>(G_SPAWN_SEARCH_PATH), nullptr, nullptr, nullptr,
                                         &failure);
  g_strfreev(environment);
  if (failure != nullptr) {
    error = failure->message;
    g_error_free(failure);
  }
  return started != FALSE;
}

// `label` names the item with its mnemonic (the underlined key that picks it).
void addItem(GtkWidget* menu, const char* label, std::function<void()> action, bool enabled = true) {
  GtkWidget* item = gtk_menu_item_new_with_mnemonic(label);
  gtk_widget_set_sensitive(item, enabled);
  // The action must outlive this call, so it moves to the heap and belongs to the signal
  // connection: the destroy notify deletes it when the handler goes away with the item. Nothing
  // else may delete it. The other menu builders below use the same pattern.
  auto* stored = new std::function<void()>(std::move(action));
  g_signal_connect_data(
      item, "activate", G_CALLBACK(+[](GtkMenuItem*, gpointer data) { (*static_cast<std::function<void()>*>(data))(); }),
      stored, +[](gpointer data, GClosure*) { delete static_cast<std::function<void()>*>(data); },
      static_cast<GConnectFlags>(0));
  gtk_menu_shell_append(GTK_MENU_SHELL(menu), item);
}

void addCheckItem(GtkWidget* menu, const char* label, bool active, std::function<void(bool)> toggled) {
  GtkWidget* item = gtk_check_menu_item_new_with_mnemonic(label);
  // Set before the handler is connected: changing the state emits "toggled", which would otherwise
  // run the callback while the menu is still being built.
  gtk_check_menu_item_set_active(GTK_CHECK_MENU_ITEM(item), active);
  auto* stored = new std::function<void(bool)>(std::move(toggled));
  g_signal_connect_data(
      item, "toggled", G_CALLBACK(+[](GtkCheckMenuItem* self, gpointer data) {
        (*static_cast<std::function<void(bool)>*>(data))(gtk_check_menu_item_get_active(self) != FALSE);
      }),
      stored, +[](gpointer data, GClosure*) { delete static_cast<std::function<void(bool)>*>(data); },
      static_cast<GConnectFlags>(0));
  gtk_menu_shell_append(GTK_MENU_SHELL(menu), item);
}

void addSeparator(GtkWidget* menu) { gtk_menu_shell_append(GTK_MENU_SHELL(menu), gtk_separator_menu_item_new()); }

void cardItems(BoxWindow& box, GtkWidget* menu, const BoxMaterial& card) {
  // The actions run after popUpMenu() has returned, when the caller's card may be gone or changed,
  // so each lambda captures its own copy. `box` is captured by reference and has to outlive the
  // menu.
  const BoxMaterial material = card;
  addItem(menu, "_Open", [&box, material] { box.openMaterial(material); });
  // Greyed out without a stored path, because showInFolder() builds its URI and parent folder from
  // that path without testing it.
  addItem(menu, "Show in _Folder", [&box, material] { box.showInFolder(material); }, !material.storedPath.empty());
  addItem(menu, "_Copy", [&box, material] { box.copyMaterial(material); });
  if (box.isArchive()) {
    // An archived collection is read-only: it changes only as a whole.
    addItem(menu, "_Export…", [&box, material] { box.exportMaterial(material); });
    return;
  }
  addSeparator(menu);
  // The label and the new value both come from the copied flag, so the item does what it says: for
  // a favourite card it reads "Remove from Favorites" and passes false.
  addItem(menu, material.favorite ? "Remove from Fa_vorites" : "Fa_vorite", [&box, material] {
    box.change("favorite", [&](BoxLibrary& library) { library.setFavorite(material.id, !material.favorite); });
  });
  addItem(menu, "_Archive", [&box, material] {
    box.change("archive", [&](BoxLibrary& library) { library.archive(std::set<Uuid>{material.id}); });
  });
  addItem(menu, "Move to _Trash", [&box, material] {
    box.change("trash", [&](BoxLibrary& library) { library.setTrashed({material.id}); });
  });
  addItem(menu, "Move to _System Trash", [&box, material] { box.moveToSystemTrash(material); });
  addItem(menu, "_Export…", [&box, material] { box.exportMaterial(material); });
}

// The home box's Archives submenu: one entry per archived collection.
void archiveItems(BoxWindow& box, GtkWidget* menu) {
  // Read anew for each menu, so the entries and their counts are those of the moment the menu
  // opens.
  const std::vector<CaptureCollection> collections = box.collections();
  GtkWidget* item = gtk_menu_item_new_with_mnemonic("Archi_ves");
  GtkWidget* submenu = gtk_menu_new();
  for (const CaptureCollection& collection : collections) {
    // A named collection "Trip" with 3 captures gives "Trip (3)"; an unnamed one with number 2
    // gives its day's text followed by " #2 (3)".
    const std::string label = (collection.name ? *collection.name
                                               : Calendar::current().dayText(collection.date) + " #" +
                                                     std::to_string(collection.number)) +
                              " (" + std::to_string(collection.captures.size()) + ")";
    // Only the id is captured, as `collection` refers into a list that ends with this function.
    const Uuid batch = collection.id;
    // Made without mnemonics, unlike the fixed items, because an underscore in a collection's name
    // would otherwise be taken as a mnemonic mark.
    GtkWidget* entry = gtk_menu_item_new_with_label(label.c_str());
    auto* stored = new std::function<void()>([&box, batch] { box.openCollection(batch); });
    g_signal_connect_data(
        entry, "activate",
        G_CALLBACK(+[](GtkMenuItem*, gpointer data) { (*static_cast<std::function<void()>*>(data))(); }), stored,
        +[](gpointer data, GClosure*) { delete static_cast<std::function<void()>*>(data); },
        static_cast<GConnectFlags>(0));
    gtk_menu_shell_append(GTK_MENU_SHELL(submenu), entry);
  }
  gtk_menu_item_set_submenu(GTK_MENU_ITEM(item), submenu);
  gtk_widget_set_sensitive(item, !collections.empty());
  gtk_menu_shell_append(GTK_MENU_SHELL(menu), item);
}

void sizeItems(BoxWindow& box, GtkWidget* menu) {
  for (const BoxSize::Case size : BoxSize::allCases) {
    const BoxSize preset(size);
    GtkWidget* item = gtk_check_menu_item_new_with_mnemonic(("_" + std::string(preset.title())).c_str());
    // This changes only the look: the items form no radio group, so GTK does not clear one when
    // another is picked. The mark comes from box.sizePreset() each time a menu is built.
    gtk_check_menu_item_set_draw_as_radio(GTK_CHECK_MENU_ITEM(item), TRUE);
    // Like the check items, marked before connecting: activating the current size here would emit
    // "activate" and call setSize() just by opening the menu.
    gtk_check_menu_item_set_active(GTK_CHECK_MENU_ITEM(item), box.sizePreset() == preset);
    auto* stored = new std::function<void()>([&box, preset] { box.setSize(preset); });
    g_signal_connect_data(
        item, "activate",
        G_CALLBACK(+[](GtkMenuItem*, gpointer data) { (*static_cast<std::function<void()>*>(data))(); }), stored,
        +[](gpointer data, GClosure*) { delete static_cast<std::function<void()>*>(data); },
        static_cast<GConnectFlags>(0));
    gtk_menu_shell_append(GTK_MENU_SHELL(menu), item);
  }
}

// The menu of an archived collection's window: the collection is restored or renamed as a whole,
// so nothing here pastes, adds notes or archives.
void collectionItems(BoxWindow& box, GtkWidget* menu) {
  sizeItems(box, menu);
  addSeparator(menu);
  addItem(menu, "_Restore to the Box", [&box] { box.restoreCollection(); });
  addItem(menu, "Re_name…", [&box] { box.renameCollection(); });
  addSeparator(menu);
  addItem(menu, "_Close", [&box] { gtk_widget_destroy(GTK_WIDGET(box.window())); });
}

void boxItems(BoxWindow& box, GtkWidget* menu) {
  sizeItems(box, menu);
  addSeparator(menu);
  addItem(menu, "_Paste", [&box] { box.paste(); });
  addItem(menu, "New _Note", [&box] { box.showNoteField(std::nullopt); });
  addItem(menu, "Take Screens_hot", [&box] { box.takeScreenshot(); });
  // The callback gets the state after the click, so it is passed on as it is and not inverted.
  addCheckItem(menu, "Collect Clip_board", box.clipboardCollection(),
               [&box](bool on) { box.setClipboardCollection(on); });
  addSeparator(menu);
  addItem(menu, "Archive _All", [&box] {
    // No set of ids is given here, where the card's own Archive item names exactly one.
    box.change("archive-all", [](BoxLibrary& library) { library.archive(std::nullopt); });
  });
  archiveItems(box, menu);
  addItem(menu, "P_references…", [&box] { box.showPreferences(); });
  addSeparator(menu);
  addItem(menu, "_Quit", [&box] { gtk_widget_destroy(GTK_WIDGET(box.window())); });
}

}  // namespace

// A card's menu takes precedence over the window's kind: cardItems() itself shortens the menu for
// an archive. Without a card, the archive or the home box decides which items are built.
void popUpMenu(BoxWindow& box, const BoxMaterial* card, const GdkEvent* trigger) {
  GtkWidget* menu = gtk_menu_new();
  if (card != nullptr) {
    cardItems(box, menu, *card);
  } else if (box.isArchive()) {
    collectionItems(box, menu);
  } else {
    boxItems(box, menu);
  }
  gtk_widget_show_all(menu);
  gtk_menu_attach_to_widget(GTK_MENU(menu), GTK_WIDGET(box.window()), nullptr);
  // GTK emits "deactivate" before the chosen item's "activate", so destroying the menu right here
  // would drop the item and its stored action before it ran. The idle callback destroys it once
  // the main loop is reached again, and returns G_SOURCE_REMOVE so that it runs once.
  g_signal_connect(menu, "deactivate", G_CALLBACK(+[](GtkMenuShell* shell, gpointer) {
                     g_idle_add(+[](gpointer data) {
                       gtk_widget_destroy(GTK_WIDGET(data));
                       return G_SOURCE_REMOVE;
                     }, shell);
                   }), nullptr);
  gtk_menu_popup_at_pointer(GTK_MENU(menu), trigger);
  Json fields = Json::object();
  // An empty id in the trace marks a menu opened on the box and not on a card.
  fields.set("card", card != nullptr ? card->id.string() : std::string());
  box.trace("menu", std::move(fields));
}

void BoxWindow::openMaterial(const BoxMaterial& material) {
  // An empty target means there is nothing to hand to xdg-open, so the user is told and neither a
  // process nor a trace entry is made.
  const std::string target = material.openTarget();
  if (target.empty()) {
    showMessage("“" + material.name + "” has no stored file to open.");
    return;
  }
  const std::vector<std::string> argv{"xdg-open", target};
  std::string error;
  // `ownEnvironment` names the variable that spawn() keeps from the opened program.
  if (!spawn(argv, options_.ownEnvironment, error)) showMessage("Could not open “" + material.name + "”: " + error);
  Json fields = Json::object();
  fields.set("id", material.id.string());
  fields.set("target", target);
  trace("open", std::move(fields));
}

// Asks the desktop's file manager over D-Bus to select the file itself. When there is no session
// bus or the call fails, it falls back to opening the parent folder, which selects nothing.
void BoxWindow::showInFolder(const BoxMaterial& material) {
  GError* failure = nullptr;
  GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &failure);
  bool shown = false;
  if (bus != nullptr) {
    GVariantBuilder uris;
    g_variant_builder_init(&uris, G_VARIANT_TYPE("as"));
    g_variant_builder_add(&uris, "s", fileUri(material.storedPath).c_str());
    // The "as" part of the format consumes the builder, and the call takes over the floating
    // tuple, so neither is freed here. The call is synchronous: the window does not react until a
    // reply comes or 3000 ms have passed.
    GVariant* reply = g_dbus_connection_call_sync(
        bus, "org.freedesktop.FileManager1", "/org/freedesktop/FileManager1", "org.freedesktop.FileManager1",
        "ShowItems", g_variant_new("(ass)", &uris, ""), nullptr, G_DBUS_CALL_FLAGS_NONE, 3000, nullptr, &failure);
    if (reply != nullptr) {
      shown = true;
      g_variant_unref(reply);
    }
    g_object_unref(bus);
  }
  // One error variable serves both calls, since the second runs only when the first gave a bus and
  // so left it unset. A failure is dropped without a message, because the fallback below follows.
  if (failure != nullptr) g_error_free(failure);
  if (shown) return;
  std::string error;
  const std::string folder(fs::parentPath(material.storedPath));
  // Only when this second way also fails to start does the user see a message.
  if (!spawn({"xdg-open", folder}, options_.ownEnvironment, error)) showMessage("Could not show the folder: " + error);
}

void BoxWindow::copyMaterial(const BoxMaterial& material) {
  GtkClipboard* clipboard = gtk_clipboard_get_for_display(gtk_widget_get_display(window_), GDK_SELECTION_CLIPBOARD);
  if (!copyToClipboard(clipboard, material)) {
    showMessage("“" + material.name + "” has no stored file to copy.");
    return;
  }
  Json fields = Json::object();
  fields.set("id", material.id.string());
  trace("copied", std::move(fields));
}

void BoxWindow::moveToSystemTrash(const BoxMaterial& material) {
  change("system-trash", [&](BoxLibrary& library) {
    const fs::FreedesktopTrash trash;
    // The library receives the move as a function of a folder, so the choice of the freedesktop
    // trash stays here. `trash` lives until the library call returns, which is as long as the
    // reference in the lambda is used.
    library.moveToSystemTrash({material.id}, [&](const std::string& folder) { return trash.moveToTrash(folder); });
  });
}

void BoxWindow::exportMaterial(const BoxMaterial& material) {
  GtkWidget* dialog = gtk_file_chooser_dialog_new("Export to Folder", GTK_WINDOW(window_),
                                                  GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER, "_Cancel",
                                                  GTK_RESPONSE_CANCEL, "_Export", GTK_RESPONSE_ACCEPT, nullptr);
  // Runs a nested main loop until the dialog is answered. Any answer but Export, closing the
  // dialog included, skips to the destroy below.
  if (gtk_dialog_run(GTK_DIALOG(dialog)) == GTK_RESPONSE_ACCEPT) {
    gchar* folder = gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(dialog));
    // The chooser gives null when the chosen folder has no local path; nothing is exported then.
    if (folder != nullptr) {
      try {
        library_.exportMaterials({material.id}, folder);
      } catch (const Error& error) {
        // The Error is handled inside the block so that the folder string and the dialog are still
        // released afterwards.
        showMessage(error.description());
      }
      g_free(folder);
    }
  }
  gtk_widget_destroy(dialog);
}

namespace {

// A check button of `label`, set to `on`, added to `area`.
GtkWidget* checkItem(GtkWidget* area, const char* label, bool on) {
  GtkWidget* button = gtk_check_button_new_with_label(label);
  gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(button), on);
  gtk_container_add(GTK_CONTAINER(area), button);
  // The button belongs to `area`; the pointer is good only until the dialog is destroyed.
  return button;
}

}  // namespace

void BoxWindow::showPreferences() {
  GtkWidget* dialog = gtk_dialog_new_with_buttons("Box Preferences", GTK_WINDOW(window_), GTK_DIALOG_MODAL, "_Close",
                                                  GTK_RESPONSE_CLOSE, nullptr);
  GtkWidget* area = gtk_dialog_get_content_area(GTK_DIALOG(dialog));
  gtk_container_add(GTK_CONTAINER(area), gtk_label_new("Motion sensitivity"));
  GtkWidget* sensitivity = gtk_scale_new_with_range(GTK_ORIENTATION_HORIZONTAL, 0.5, 1.5, 0.05);
  gtk_range_set_value(GTK_RANGE(sensitivity), preferences_.motionSensitivity);
  gtk_container_add(GTK_CONTAINER(area), sensitivity);
  GtkWidget* reduce = checkItem(area, "Reduce motion", preferences_.reduceMotion);
  GtkWidget* collect = checkItem(area, "Collect the clipboard", preferences_.clipboardCollection);
  GtkWidget* watch = checkItem(area, "Watch the screenshot folder", preferences_.watchScreenshots);
  GtkWidget* login = checkItem(area, "Start at login", preferences_.startAtLogin);
  gtk_widget_show_all(dialog);
  // The answer is not looked at: there is no cancel, so closing the dialog in any way applies what
  // the controls show.
  gtk_dialog_run(GTK_DIALOG(dialog));
  preferences_.motionSensitivity = gtk_range_get_value(GTK_RANGE(sensitivity));
  preferences_.reduceMotion = gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(reduce));
  // These three go into locals and not into preferences_: the login setting is compared with its
  // old value below, and the other two are passed to their setters. All controls must be read
  // before the dialog is destroyed, as their widgets go with it.
  const bool collecting = gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(collect));
  const bool startAtLogin = gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(login));
  const bool watching = gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(watch));
  gtk_widget_destroy(dialog);
  scene_->setSensitivity(preferences_.motionSensitivity);
  scene_->setReducedMotion(preferences_.reduceMotion);
  // Called only on a real change, so closing the dialog untouched leaves the login entry alone.
  if (startAtLogin != preferences_.startAtLogin) setStartAtLogin(startAtLogin);
  setClipboardCollection(collecting);
  setWatchScreenshots(watching);
  // Saved last, after the setters have run.
  savePreferences();
}

namespace {

// What the key handler needs. It holds plain pointers and owns none of them; the signal connection
// made in showNoteField() owns the struct itself.
struct NoteEditor {
  BoxWindow* box;
  GtkWidget* window;
  GtkTextBuffer* buffer;
};

// Ctrl+Enter adds the note (nothing when it is blank) and closes the editor;
// Escape closes it.
gboolean onNoteKey(GtkWidget*, GdkEventKey* event, gpointer data) {
  auto* editor = static_cast<NoteEditor*>(data);
  const guint key = event->keyval;
  // Control must be the only modifier: Ctrl+Shift+Enter does not count. The mask leaves out Caps
  // Lock and Num Lock, so these do not get in the way.
  const bool control = (event->state & gtk_accelerator_get_default_mod_mask()) == GDK_CONTROL_MASK;
  if (key == GDK_KEY_Escape) {
    gtk_widget_destroy(editor->window);
    return TRUE;
  }
  // FALSE passes the key on to the text view, so a plain Enter starts a new line and ordinary
  // typing works.
  if (!control || (key != GDK_KEY_Return && key != GDK_KEY_KP_Enter && key != GDK_KEY_ISO_Enter)) return FALSE;
  GtkTextIter start;
  GtkTextIter end;
  gtk_text_buffer_get_bounds(editor->buffer, &start, &end);
  gchar* typed = gtk_text_buffer_get_text(editor->buffer, &start, &end, FALSE);
  const std::string text = typed != nullptr ? typed : "";
  g_free(typed);
  // The text and the box pointer are taken out first, so nothing is read through `editor` once its
  // window is destroyed.
  BoxWindow* box = editor->box;
  gtk_widget_destroy(editor->window);  // frees `editor`
  // Blank means only spaces, tabs and line ends. The test does not trim: " milk\n" is added with
  // its space and line end.
  if (text.find_first_not_of(" \t\r\n") == std::string::npos) {
    box->trace("note-empty", Json::object());
    return TRUE;
  }
  box->change("note", [&](BoxLibrary& library) { library.addNote(text); });
  return TRUE;
}

}  // namespace

void BoxWindow::showNoteField(std::optional<Point> windowPoint) {
  GtkWidget* editor = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(editor), "New Note");
  gtk_window_set_transient_for(GTK_WINDOW(editor), GTK_WINDOW(window_));
  gtk_window_set_keep_above(GTK_WINDOW(editor), TRUE);
  gtk_window_set_skip_taskbar_hint(GTK_WINDOW(editor), TRUE);
  constexpr int kWidth = 300;
  constexpr int kHeight = 150;
  gtk_window_set_default_size(GTK_WINDOW(editor), kWidth, kHeight);
  int x = 0;
  int y = 0;
  gtk_window_get_position(GTK_WINDOW(window_), &x, &y);
  // With the box window at (500, 300) and a point of (120, 80), the editor goes to (600, 360), so
  // the point lies 20 inside its corner. Without a point it is centred: over a box 400 by 250 it
  // goes to (550, 350).
  if (windowPoint) {
    x += static_cast<int>(windowPoint->x) - 20;
    y += static_cast<int>(windowPoint->y) - 20;
  } else {
    x += static_cast<int>(size_.width - kWidth) / 2;
    y += static_cast<int>(size_.height - kHeight) / 2;
  }
  // Keeps the editor from starting left of or above the screen's origin, as happens when the box
  // is smaller than the editor and close to that edge.
  gtk_window_move(GTK_WINDOW(editor), std::max(x, 0), std::max(y, 0));
  GtkWidget* box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 4);
  gtk_container_set_border_width(GTK_CONTAINER(box), 6);
  GtkWidget* scrolled = gtk_scrolled_window_new(nullptr, nullptr);
  gtk_widget_set_vexpand(scrolled, TRUE);
  GtkWidget* view = gtk_text_view_new();
  gtk_text_view_set_wrap_mode(GTK_TEXT_VIEW(view), GTK_WRAP_WORD_CHAR);
  gtk_container_add(GTK_CONTAINER(scrolled), view);
  gtk_container_add(GTK_CONTAINER(box), scrolled);
  GtkWidget* hint = gtk_label_new("Ctrl+Enter adds the note · Esc closes");
  gtk_widget_set_halign(hint, GTK_ALIGN_START);
  gtk_style_context_add_class(gtk_widget_get_style_context(hint), "dim-label");
  gtk_container_add(GTK_CONTAINER(box), hint);
  gtk_container_add(GTK_CONTAINER(editor), box);
  // Freed by the connection's destroy notify when the view goes away with the editor window,
  // whichever way that window is closed.
  auto* state = new NoteEditor{this, editor, gtk_text_view_get_buffer(GTK_TEXT_VIEW(view))};
  g_signal_connect_data(view, "key-press-event", G_CALLBACK(onNoteKey), state,
                        +[](gpointer data, GClosure*) { delete static_cast<NoteEditor*>(data); },
                        static_cast<GConnectFlags>(0));
  gtk_widget_show_all(editor);
  gtk_window_present(GTK_WINDOW(editor));
  // The keyboard goes to the text at once; the key handler sits on this view, so its shortcuts
  // need the focus there too.
  gtk_widget_grab_focus(view);
  Json fields = Json::object();
  // An id of 0 stands for no X11 window and is left out of the trace.
  if (const unsigned long id = x11WindowId(editor); id != 0) fields.set("id", static_cast<long long>(id));
  trace("note-field", std::move(fields));
}

}  // namespace stowpad::box
