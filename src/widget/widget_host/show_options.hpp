// The options of `stowpad-widget-host show` and their parsing.
// Plain values; safe to copy across threads.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "stowpad/platform/usage_error.hpp"
#include "stowpad/widget/stowpad_widget.h"

namespace stowpad::host {

struct ShowOptions {
  std::optional<StowpadWidgetFamily> family;       // unset: the remembered one, else medium
  std::optional<std::string> configurationFile;    // unset: the instance's own file
  std::string instance = "default";
  StowpadWidgetRenderingMode renderingMode = STOWPAD_WIDGET_RENDERING_FULL_COLOR;
  bool reduceMotion = false;  // also on when the desktop turns animations off
  bool trace = false;         // one JSON line per event on standard output
  bool autostart = false;     // started with the session: a removed instance stays away
};

// Parses the words after "show". Throws UsageError with a message for an
// unknown option, a missing or bad value, or an instance name that cannot be a
// file name.
ShowOptions parseShowOptions(const std::vector<std::string>& words, std::size_t first);

}  // namespace stowpad::host
