/*
 * Builds a GTK form from an intent's parameters and reads its controls back into an
 * InstanceConfiguration. Labels and controls are stored in parameter order, so index i ties a
 * control to intent_.parameters[i] in both chosen() and describe(). The intent is held by
 * reference and has to outlive the dialog. A response hides the window, passes the chosen values
 * on if it was accepted, and then reports the closing.
 */
#include "configuration_dialog.hpp"

#include <cstring>

#include "stowpad/platform/json_writer.hpp"

namespace stowpad::host {
namespace {

bool isFlag(const StowpadWidgetParameter& parameter) { return std::strcmp(parameter.type_name, "flag") == 0; }

// The value `current` holds for a parameter, if any.
std::optional<std::string> currentText(const InstanceConfiguration& current, std::string_view name) {
  if (name == "scope") return current.scope;
  if (name == "source") return current.source;
  if (name == "type") return current.type;
  return std::nullopt;
}

// Other names are ignored, so a new choice parameter needs a branch here and in currentText(), or
// its value is neither shown nor saved.
void setText(InstanceConfiguration& configuration, std::string_view name, std::string value) {
  if (name == "scope") configuration.scope = std::move(value);
  else if (name == "source") configuration.source = std::move(value);
  else if (name == "type") configuration.type = std::move(value);
}

bool hasCase(const StowpadWidgetParameter& parameter, const std::string& raw) {
  for (size_t i = 0; i < parameter.case_count; ++i) {
    if (raw == parameter.cases[i].raw_value) return true;
  }
  return false;
}

}  // namespace

ConfigurationDialog::ConfigurationDialog(const StowpadWidgetIntent& intent, const InstanceConfiguration& current,
                                         Saved saved, Closed closed)
    : intent_(intent), saved_(std::move(saved)), closed_(std::move(closed)) {
  dialog_ = gtk_dialog_new_with_buttons(intent.title, nullptr, GTK_DIALOG_DESTROY_WITH_PARENT, "_Cancel",
                                        GTK_RESPONSE_CANCEL, "_Save", GTK_RESPONSE_ACCEPT, nullptr);
  // Takes a reference of our own. Closing the window from its title bar makes GTK destroy it after
  // the response, and this keeps dialog_ a valid pointer until the destructor.
  g_object_ref_sink(dialog_);
  gtk_dialog_set_default_response(GTK_DIALOG(dialog_), GTK_RESPONSE_ACCEPT);
  gtk_window_set_resizable(GTK_WINDOW(dialog_), FALSE);

  GtkWidget* grid = gtk_grid_new();
  gtk_grid_set_row_spacing(GTK_GRID(grid), 8);
  gtk_grid_set_column_spacing(GTK_GRID(grid), 12);
  gtk_container_set_border_width(GTK_CONTAINER(grid), 12);
  for (size_t i = 0; i < intent.parameter_count; ++i) {
    const StowpadWidgetParameter& parameter = intent.parameters[i];
    GtkWidget* label = gtk_label_new(parameter.title);
    gtk_widget_set_halign(label, GTK_ALIGN_END);
    GtkWidget* control = nullptr;
    if (isFlag(parameter)) {
      control = gtk_check_button_new();
      // The default counts only when nothing is stored: a stored false stays false even if the
      // default is "true".
      const bool on = current.favoritesOnly.value_or(std::strcmp(parameter.default_value, "true") == 0);
      gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(control), on);
    } else {
      control = gtk_combo_box_text_new();
      for (size_t c = 0; c < parameter.case_count; ++c) {
        // The raw value becomes the row's id and the title its visible text, which lets chosen()
        // return raw values without a lookup by title.
        gtk_combo_box_text_append(GTK_COMBO_BOX_TEXT(control), parameter.cases[c].raw_value,
                                  parameter.cases[c].title);
      }
      const std::optional<std::string> value = currentText(current, parameter.name);
      // Setting an id that no row has would leave the combo box without a selection, so a stored
      // value missing from the cases is replaced by the default first. The rows must already be
      // appended at this point.
      const char* active = value && hasCase(parameter, *value) ? value->c_str() : parameter.default_value;
      gtk_combo_box_set_active_id(GTK_COMBO_BOX(control), active);
      if (parameter.type_title != nullptr) gtk_widget_set_tooltip_text(control, parameter.type_title);
    }
    gtk_label_set_mnemonic_widget(GTK_LABEL(label), control);
    gtk_grid_attach(GTK_GRID(grid), label, 0, static_cast<gint>(i), 1, 1);
    gtk_grid_attach(GTK_GRID(grid), control, 1, static_cast<gint>(i), 1, 1);
    labels_.push_back(label);
    controls_.push_back(control);
  }
  gtk_container_add(GTK_CONTAINER(gtk_dialog_get_content_area(GTK_DIALOG(dialog_))), grid);
  // Shows the contents but not the window itself, which stays hidden until present().
  gtk_widget_show_all(grid);
  g_signal_connect(dialog_, "response", G_CALLBACK(onResponse), this);
}

ConfigurationDialog::~ConfigurationDialog() {
  // Disconnected before the destroy so that no response can reach a half-destroyed object. The
  // unref comes last because it gives up the reference that keeps dialog_ valid.
  g_signal_handlers_disconnect_by_data(dialog_, this);
  gtk_widget_destroy(dialog_);
  g_object_unref(dialog_);
}

void ConfigurationDialog::present() { gtk_window_present(GTK_WINDOW(dialog_)); }

InstanceConfiguration ConfigurationDialog::chosen() const {
  InstanceConfiguration configuration;
  for (size_t i = 0; i < controls_.size(); ++i) {
    const StowpadWidgetParameter& parameter = intent_.parameters[i];
    if (isFlag(parameter)) {
      configuration.favoritesOnly = gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(controls_[i])) != FALSE;
    } else if (const gchar* id = gtk_combo_box_get_active_id(GTK_COMBO_BOX(controls_[i]))) {
      setText(configuration, parameter.name, id);
    }
  }
  return configuration;
}

std::string ConfigurationDialog::describe() const {
  JsonWriter out;
  out.beginObject();
  out.plainKey("title");
  out.string(gtk_window_get_title(GTK_WINDOW(dialog_)));
  out.plainKey("parameters");
  out.beginArray();
  // Read once, before the loop, for the flags; combo boxes are asked for their id directly below.
  const InstanceConfiguration values = chosen();
  for (size_t i = 0; i < controls_.size(); ++i) {
    const StowpadWidgetParameter& parameter = intent_.parameters[i];
    out.beginObject();
    out.plainKey("name");
    out.string(parameter.name);
    out.plainKey("title");
    out.string(gtk_label_get_text(GTK_LABEL(labels_[i])));
    if (isFlag(parameter)) {
      out.plainKey("value");
      out.boolean(values.favoritesOnly.value_or(false));
    } else {
      out.plainKey("choices");
      out.beginArray();
      GtkTreeModel* model = gtk_combo_box_get_model(GTK_COMBO_BOX(controls_[i]));
      GtkTreeIter iterator;
      for (gboolean more = gtk_tree_model_get_iter_first(model, &iterator); more;
           more = gtk_tree_model_iter_next(model, &iterator)) {
        gchar* text = nullptr;
        // Column 0 of a combo box text holds the titles. The call returns a newly allocated copy,
        // hence the g_free().
        gtk_tree_model_get(model, &iterator, 0, &text, -1);
        out.string(text != nullptr ? text : "");
        g_free(text);
      }
      out.endArray();
      out.plainKey("value");
      const gchar* id = gtk_combo_box_get_active_id(GTK_COMBO_BOX(controls_[i]));
      out.string(id != nullptr ? id : "");
    }
    out.endObject();
  }
  out.endArray();
  out.endObject();
  return out.text();
}

void ConfigurationDialog::onResponse(GtkDialog*, gint response, gpointer data) {
  auto* self = static_cast<ConfigurationDialog*>(data);
  // Hidden first, so the window is off the screen while the callbacks run; the controls still
  // exist, and chosen() can read them.
  gtk_widget_hide(self->dialog_);
  // Cancel and the title bar's close button arrive with other response codes and skip the saving,
  // but still reach the closing call.
  if (response == GTK_RESPONSE_ACCEPT && self->saved_) self->saved_(self->chosen());
  // Last: the owner may destroy this dialog from here.
  if (self->closed_) self->closed_();
}

}  // namespace stowpad::host
