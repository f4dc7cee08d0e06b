// `stowpad-widget-host show`: puts a live widget on the desktop (see
// live_widget.hpp) until it is removed or the process is asked to end.
// Runs GTK on the calling thread, which must be the process's main thread.
#pragma once

#include "show_options.hpp"
#include "stowpad/widget/stowpad_widget.h"

namespace stowpad::host {

// Returns the exit status: 0 after "Remove Widget", SIGINT or SIGTERM. Throws
// stowpad::Error when there is no display to show the widget on
// or the instance's files cannot be read.
int show(const StowpadWidgetRegistration& registration, const ShowOptions& options);

}  // namespace stowpad::host
