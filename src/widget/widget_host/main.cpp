// stowpad-widget-host: loads the widget plug-in as a desktop's widget host would
// and asks it for what a gallery, a desktop and a tap need.
#include <iostream>
#include <string>
#include <vector>

#include "host_arguments.hpp"
#include "host_commands.hpp"
#include "plugin_loader.hpp"
#include "show_command.hpp"
#include "stowpad/platform/error.hpp"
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
  try {
    const HostArguments arguments = readHostArguments(std::vector<std::string>(argv + (argc > 0 ? 1 : 0), argv + argc));
    PluginLoader loader(pluginPath(arguments.plugin));
    const StowpadWidgetRegistration& registration = loader.registration();
    if (arguments.command == "show") return show(registration, arguments.show);
    if (arguments.command == "open") return open(registration, std::cout);
    if (arguments.command == "describe") describe(registration, std::cout);
    else render(registration, renderRequest(arguments), std::cout);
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
  // The leak checker looks this function up by name, hence the C linkage and the default
  // visibility. The adjacent literals join into one string with one pattern per line, so a new
  // entry needs its own "\n".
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
