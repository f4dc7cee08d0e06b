// The files of one shown widget instance: its configuration (the four raw
// values the "Box display" editor saves) in
// ${XDG_CONFIG_HOME:-~/.config}/stowpad/widgets/NAME.json, and what the host
// remembers of it (position, family, whether it was removed) in
// ${XDG_STATE_HOME:-~/.local/state}/stowpad/widgets/NAME.json. Both are small
// JSON objects replaced atomically; readers ignore unknown keys.
// Functions only; safe from any thread as long as the environment is not changed.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "host_commands.hpp"
#include "stowpad/widget/stowpad_widget.h"

namespace stowpad::host {

// Whether `name` may name an instance: 1 to 64 letters, digits, "-", "_" or ".",
// not starting with "." (it becomes a file name).
bool isValidInstanceName(std::string_view name) noexcept;

// The folder of the instances' configuration files and of their remembered state.
// An XDG variable that is unset, empty or not absolute counts as unset. Throws
// stowpad::Error when the home folder cannot be found.
std::string configurationFolder();
std::string stateFolder();

// configurationFolder()/NAME.json and stateFolder()/NAME.json.
std::string configurationPath(std::string_view instance);
std::string statePath(std::string_view instance);

// An instance's configuration file; a missing file gives every default (unset
// values). Throws stowpad::Error when the file exists but cannot be read.
InstanceConfiguration readInstanceConfiguration(const std::string& path);

// Writes the four raw values (unset ones as their defaults are left out), creating
// the folder. Throws stowpad::Error on failure; an old file then stays as it was.
void writeInstanceConfiguration(const std::string& path, const InstanceConfiguration& configuration);

struct InstanceState {
  std::optional<int> x;  // the window's top-left corner on the screen, in pixels
  std::optional<int> y;
  std::optional<StowpadWidgetFamily> family;
  bool removed = false;  // "Remove Widget" was chosen; autostart leaves it away
  friend bool operator==(const InstanceState&, const InstanceState&) = default;
};

// The remembered state; nothing remembered (all unset) when the file is missing,
// unreadable or not a JSON object. Values of the wrong type are ignored.
InstanceState readInstanceState(const std::string& path) noexcept;

// Writes the state, creating the folder. Throws stowpad::Error on failure.
void writeInstanceState(const std::string& path, const InstanceState& state);

}  // namespace stowpad::host
