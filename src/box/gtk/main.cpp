// stowpad-box [--library DIR] [--size small|medium|large] [--note | --screenshot]
//             [--now ISO8601] [--seed N] [--trace] [URI...]
// One instance per user (GApplication on the session bus): starting it again,
// or opening stowpad://open, raises the running box; --note and --screenshot
// ask the running box (or the one they start) for a new note or a screenshot.
#include <gtk/gtk.h>

#include <cstdlib>
#include <iostream>
#include <memory>
#include <utility>

#include "box_window.hpp"
#include "color_scheme.hpp"
#include "stowpad/platform/error.hpp"
#include "stowpad/store/library.hpp"
#include "thumbnail_loader.hpp"

namespace {

using stowpad::box::BoxOptions;
using stowpad::box::BoxWindow;

struct App {
  BoxOptions options;
  std::unique_ptr<BoxWindow> box;
  int status = 0;
  // The action --note or --screenshot asks for ("note", "screenshot").
  const char* action = nullptr;
};

// The library shown: --library, else STOWPAD_LIBRARY, else the selected one.
std::string chosenLibrary(const gchar* given) {
  if (given != nullptr) return given;
  if (const char* chosen = std::getenv("STOWPAD_LIBRARY")) return chosen;
  return stowpad::Library::defaultRoot();
}

void showBox(GApplication* application, App& app) {
  if (!app.box) {
    stowpad::box::followColorScheme();
    try {
      app.box = std::make_unique<BoxWindow>(GTK_APPLICATION(application), app.options);
    } catch (const stowpad::Error& error) {
      std::cerr << "stowpad-box: " << error.description() << '\n';
      app.status = 1;
      return;
    }
    g_signal_connect(app.box->window(), "destroy", G_CALLBACK(+[](GtkWidget*, gpointer data) {
                       g_application_quit(G_APPLICATION(data));
                     }), application);
  }
  app.box->present();
}

// The box's actions, run in the instance that shows the box.
void addActions(GtkApplication* application, App& app) {
  const GActionEntry entries[] = {
      {"note", +[](GSimpleAction*, GVariant*, gpointer data) {
         auto& self = *static_cast<App*>(data);
         if (!self.box) return;
         self.box->present();
         self.box->showNoteField(std::nullopt);
       }, nullptr, nullptr, nullptr, {}},
      {"screenshot", +[](GSimpleAction*, GVariant*, gpointer data) {
         auto& self = *static_cast<App*>(data);
         if (!self.box) return;
         self.box->present();
         self.box->takeScreenshot();
       }, nullptr, nullptr, nullptr, {}},
  };
  g_action_map_add_action_entries(G_ACTION_MAP(application), entries, G_N_ELEMENTS(entries), &app);
}

// Runs the asked-for action in the running box; -1 when this process is the
// box (it shows itself and then runs it), else the exit status.
gint askRunningBox(GApplication* application, App& app) {
  GError* failure = nullptr;
  if (!g_application_register(application, nullptr, &failure)) {
    // Without a session bus this process is the only box there is.
    g_error_free(failure);
    return -1;
  }
  if (!g_application_get_is_remote(application)) return -1;
  g_action_group_activate_action(G_ACTION_GROUP(application), app.action, nullptr);
  return 0;
}

gint handleLocalOptions(GApplication* application, GVariantDict* options, gpointer data) {
  auto& app = *static_cast<App*>(data);
  const gchar* library = nullptr;
  g_variant_dict_lookup(options, "library", "&s", &library);
  app.options.libraryRoot = chosenLibrary(library);
  const gchar* size = nullptr;
  if (g_variant_dict_lookup(options, "size", "&s", &size)) {
    app.options.size = stowpad::BoxSize::fromRawValue(size);
    if (!app.options.size) {
      std::cerr << "stowpad-box: unknown size " << size << " (small, medium or large)\n";
      return 2;
    }
  }
  const gchar* seed = nullptr;
  if (g_variant_dict_lookup(options, "seed", "&s", &seed)) {
    char* end = nullptr;
    const unsigned long long value = std::strtoull(seed, &end, 10);
    if (*seed == '\0' || *end != '\0') {
      std::cerr << "stowpad-box: --seed needs a whole number\n";
      return 2;
    }
    app.options.seed = value;
  }
  const gchar* now = nullptr;
  if (g_variant_dict_lookup(options, "now", "&s", &now)) {
    app.options.now = stowpad::Timestamp::parseIso8601(now);
    if (!app.options.now) {
      std::cerr << "stowpad-box: --now needs an ISO 8601 date-time such as 2027-01-05T00:00:10Z\n";
      return 2;
    }
  }
  app.options.trace = g_variant_dict_contains(options, "trace");
  app.options.paintEveryCard = g_variant_dict_contains(options, "paint-every-card");
  const bool note = g_variant_dict_contains(options, "note");
  const bool screenshot = g_variant_dict_contains(options, "screenshot");
  if (note && screenshot) {
    std::cerr << "stowpad-box: --note and --screenshot go one at a time\n";
    return 2;
  }
  if (!note && !screenshot) return -1;
  app.action = note ? "note" : "screenshot";
  return askRunningBox(application, app);
}

}  // namespace

int main(int argc, char** argv) {
  App app;
  // The box paints with cairo only: without GTK's OpenGL probe no OpenGL driver
  // is loaded (under Xvfb the software one took 50 MiB of the 100 MiB an empty
  // box held). Applications the box opens get the user's environment back.
  if (g_getenv("GDK_GL") == nullptr) {
    g_setenv("GDK_GL", "disable", TRUE);
    app.options.ownEnvironment = "GDK_GL";
  }
  GtkApplication* application = gtk_application_new("org.stowpad.Box", G_APPLICATION_HANDLES_OPEN);
  const GOptionEntry entries[] = {
      {"library", 'l', 0, G_OPTION_ARG_STRING, nullptr, "The library folder to show", "DIR"},
      {"size", 0, 0, G_OPTION_ARG_STRING, nullptr, "The box size: small, medium or large", "SIZE"},
      {"note", 0, 0, G_OPTION_ARG_NONE, nullptr, "Open the quick-note editor (of the running box)", nullptr},
      {"screenshot", 0, 0, G_OPTION_ARG_NONE, nullptr, "Take a screenshot into the box (of the running box)", nullptr},
      {"now", 0, 0, G_OPTION_ARG_STRING, nullptr, "Fix the box's clock at this time (for tests)", "ISO8601"},
      {"seed", 0, 0, G_OPTION_ARG_STRING, nullptr, "Seed of the arrival places (repeatable runs)", "N"},
      {"trace", 0, 0, G_OPTION_ARG_NONE, nullptr, "Print one JSON line per event", nullptr},
      {"paint-every-card", 0, G_OPTION_FLAG_HIDDEN, G_OPTION_ARG_NONE, nullptr,
       "Paint cards hidden under others too (for measuring)", nullptr},
      {nullptr, 0, 0, G_OPTION_ARG_NONE, nullptr, nullptr, nullptr}};
  g_application_add_main_option_entries(G_APPLICATION(application), entries);
  g_application_set_option_context_summary(G_APPLICATION(application),
                                           "Shows a Stowpad library's box: a window whose pile of materials moves.");
  g_signal_connect(application, "handle-local-options", G_CALLBACK(handleLocalOptions), &app);
  addActions(application, app);
  g_signal_connect(application, "activate", G_CALLBACK(+[](GApplication* self, gpointer data) {
                     auto& shown = *static_cast<App*>(data);
                     showBox(self, shown);
                     // What --note or --screenshot asked of this very process.
                     if (const char* action = std::exchange(shown.action, nullptr)) {
                       g_action_group_activate_action(G_ACTION_GROUP(self), action, nullptr);
                     }
                   }), &app);
  // stowpad://open (from the widget or xdg-open) raises the box.
  g_signal_connect(application, "open", G_CALLBACK(+[](GApplication* self, GFile**, gint, const gchar*, gpointer data) {
                     showBox(self, *static_cast<App*>(data));
                   }), &app);
  stowpad::widget::startPictureDecoder();
  const int status = g_application_run(G_APPLICATION(application), argc, argv);
  app.box.reset();
  g_object_unref(application);
  return status != 0 ? status : app.status;
}
