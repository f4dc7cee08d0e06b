// The host's command line: [--plugin FILE] COMMAND and the command's options, read
// into what the commands take. Throws UsageError (with the message the host prints
// before its usage) for anything it does not take. Plain values.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "host_commands.hpp"
#include "show_options.hpp"

namespace stowpad::host {

struct HostArguments {
  std::string plugin;   // --plugin, "" when not given
  std::string command;  // describe, render, open or show
  ShowOptions show;     // show's options
  // render's options; `configuration` still without the file of --config.
  RenderRequest render;
  std::optional<std::string> configurationFile;
  InstanceConfiguration overrides;
  bool familyGiven = false;
};

HostArguments readHostArguments(const std::vector<std::string>& words);

// render's request: the file of --config (when given), then the options given on the
// command line over it. Throws UsageError without --family or --out (checked only
// now, once the plug-in is loaded), stowpad::Error when the file cannot be read.
RenderRequest renderRequest(const HostArguments& arguments);

}  // namespace stowpad::host
