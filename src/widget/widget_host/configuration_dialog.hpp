// ConfigurationDialog: the "Edit Widget" editor of one widget instance, made
// from the plug-in's configuration intent: the intent's title, then per
// parameter (in declaration order) its title with a choice of its cases' titles
// (in declaration order) or, for a flag, a check box. "Save" hands the chosen raw
// values on; "Cancel" or closing the window drops them.
// GTK objects: used on the GTK main thread only.
#pragma once

#include <gtk/gtk.h>

#include <functional>
#include <string>

#include "host_commands.hpp"
#include "stowpad/widget/stowpad_widget.h"

namespace stowpad::host {

class ConfigurationDialog {
 public:
  using Saved = std::function<void(const InstanceConfiguration&)>;
  using Closed = std::function<void()>;

  // A dialog showing `current` (unset or unknown values show the parameter's
  // default). `saved` runs when the user saves, `closed` once the dialog is gone
  // (after `saved`, or without it); the object may be destroyed from `closed`.
  ConfigurationDialog(const StowpadWidgetIntent& intent, const InstanceConfiguration& current, Saved saved,
                      Closed closed);
  ~ConfigurationDialog();
  ConfigurationDialog(const ConfigurationDialog&) = delete;
  ConfigurationDialog& operator=(const ConfigurationDialog&) = delete;

  void present();
  // The dialog's contents as JSON: its title and, per parameter, the title shown,
  // the choices' titles in order and the chosen raw value.
  std::string describe() const;
  // The raw values the dialog's controls show now.
  InstanceConfiguration chosen() const;

 private:
  static void onResponse(GtkDialog*, gint response, gpointer self);

  const StowpadWidgetIntent& intent_;
  Saved saved_;
  Closed closed_;
  GtkWidget* dialog_ = nullptr;
  std::vector<GtkWidget*> labels_;    // per parameter
  std::vector<GtkWidget*> controls_;  // a combo box text or a check button
};

}  // namespace stowpad::host
