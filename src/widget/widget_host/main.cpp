// stowpad-widget-host: loads the widget plug-in as a desktop's widget host would
// and asks it for what a gallery, a desktop and a tap need.
#include <iostream>
#include <string>
#include <vector>

#include "host_commands.hpp"
#include "plugin_loader.hpp"
#include "show_command.hpp"
#include "show_options.hpp"
#include "stowpad/platform/error.hpp"
#include "stowpad/platform/timestamp.hpp"
#include "stowpad/platform/usage_error.hpp"

namespace {

constexpr const char* kUsage = R"(usage: stowpad-widget-host [--plugin FILE] COMMAND ...
  describe
  render --family small|medium|large [--scope S] [--source S] [--type T] [--favorites]
         [--config FILE] [--rendering-mode full|accented|vibrant] [--reduce-motion]
         [--now ISO8601] [--log-stderr] --out DIR
  open
  show [--family small|medium|large] [--config FILE] [--instance NAME] [--reduce-motion]
       [--rendering-mode full|accented|vibrant] [--trace] [--autostart]
The plug-in is --plugin, else STOWPAD_WIDGET_PLUGIN, else the one installed (or built) with this host.
The widget shows the snapshot last published into the shared folder
(${STOWPAD_GROUP_CONTAINER:-${XDG_DATA_HOME:-~/.local/share}/stowpad}/MediumBox):
`stowpadctl snapshot` publishes one, and stowpadctl publishes it again after every change.
show puts the widget on the desktop (instance NAME, default "default"): its configuration is
FILE, else ${XDG_CONFIG_HOME:-~/.config}/stowpad/widgets/NAME.json, which "Edit Widget" saves.
)";

}  // namespace

int main(int argc, char** argv) {
  using namespace stowpad;
  using namespace stowpad::host;
  std::vector<std::string> words(argv + (argc > 0 ? 1 : 0), argv + argc);
  try {
    std::string plugin;
    std::size_t at = 0;
    if (at + 1 < words.size() && words[at] == "--plugin") {
      plugin = words[at + 1];
      at += 2;
    }
    if (at >= words.size()) throw UsageError{"no command"};
    const std::string command = words[at++];
    if (command == "show") {
      const ShowOptions options = parseShowOptions(words, at);
      PluginLoader loader(pluginPath(plugin));
      return show(loader.registration(), options);
    }
    if (command != "describe" && command != "render" && command != "open") throw UsageError{"unknown command " + command};

    RenderRequest request;
    std::optional<std::string> configFile;
    InstanceConfiguration overrides;
    bool familyGiven = false;
    for (; at < words.size(); ++at) {
      const std::string& option = words[at];
      auto value = [&]() -> const std::string& {
        if (at + 1 >= words.size()) throw UsageError{"option " + option + " needs a value"};
        return words[++at];
      };
      if (command != "render") throw UsageError{"unexpected argument " + option};
      if (option == "--family") {
        const auto family = parseFamily(value());
        if (!family) throw UsageError{"unknown family " + words[at]};
        request.family = *family;
        familyGiven = true;
      } else if (option == "--scope") {
        overrides.scope = value();
      } else if (option == "--source") {
        overrides.source = value();
      } else if (option == "--type") {
        overrides.type = value();
      } else if (option == "--favorites") {
        overrides.favoritesOnly = true;
      } else if (option == "--config") {
        configFile = value();
      } else if (option == "--rendering-mode") {
        const std::string& mode = value();
        if (mode == "full") request.renderingMode = STOWPAD_WIDGET_RENDERING_FULL_COLOR;
        else if (mode == "accented") request.renderingMode = STOWPAD_WIDGET_RENDERING_ACCENTED;
        else if (mode == "vibrant") request.renderingMode = STOWPAD_WIDGET_RENDERING_VIBRANT;
        else throw UsageError{"unknown rendering mode " + mode};
      } else if (option == "--reduce-motion") {
        request.reduceMotion = true;
      } else if (option == "--now") {
        const auto now = Timestamp::parseIso8601(value());
        if (!now) throw UsageError{"not an ISO 8601 date-time: " + words[at]};
        request.now = now->seconds;
      } else if (option == "--log-stderr") {
        request.logToStandardError = true;
      } else if (option == "--out") {
        request.outputDirectory = value();
      } else {
        throw UsageError{"unknown option " + option};
      }
    }

    PluginLoader loader(pluginPath(plugin));
    const StowpadWidgetRegistration& registration = loader.registration();
    if (command == "describe") {
      describe(registration, std::cout);
    } else if (command == "open") {
      const int status = open(registration, std::cout);
      return status;
    } else {
      if (!familyGiven) throw UsageError{"render needs --family"};
      if (request.outputDirectory.empty()) throw UsageError{"render needs --out"};
      if (configFile) request.configuration = readConfiguration(*configFile);
      if (overrides.scope) request.configuration.scope = overrides.scope;
      if (overrides.source) request.configuration.source = overrides.source;
      if (overrides.type) request.configuration.type = overrides.type;
      if (overrides.favoritesOnly) request.configuration.favoritesOnly = overrides.favoritesOnly;
      render(registration, request, std::cout);
    }
    std::cout.flush();
    return std::cout ? 0 : 1;
  } catch (const UsageError& usage) {
    std::cerr << "stowpad-widget-host: " << usage.message << '\n' << kUsage;
    return 2;
  } catch (const Error& error) {
    std::cerr << "stowpad-widget-host: " << error.description() << '\n';
    return 1;
  } catch (const std::exception& error) {
    std::cerr << "stowpad-widget-host: " << error.what() << '\n';
    return 1;
  }
}

// Fontconfig keeps its configuration until exit on purpose; the leak checker of
// sanitizer builds is told so. Unused in other builds.
extern "C" __attribute__((used, visibility("default"))) const char* __lsan_default_suppressions() {
  return "leak:libfontconfig.so\n"
         // GTK, GLib's type system and the display libraries keep their
         // process-wide state until exit on purpose.
         "leak:libgtk-3.so\n"
         "leak:libgdk-3.so\n"
         "leak:libglib-2.0.so\n"
         "leak:libgobject-2.0.so\n"
         "leak:libgio-2.0.so\n"
         "leak:libpango-1.0.so\n"
         "leak:libX11.so\n";
}
