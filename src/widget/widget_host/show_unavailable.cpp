// `show` in a host built without GTK 3: it says so.
#include "host_commands.hpp"
#include "show_command.hpp"

namespace stowpad::host {

int show(const StowpadWidgetRegistration&, const ShowOptions&) {
  throw Error::application(ApplicationErrorCode::facilityUnavailable, "this stowpad-widget-host was built without GTK 3, which show needs (Debian: libgtk-3-dev)");
}

}  // namespace stowpad::host
