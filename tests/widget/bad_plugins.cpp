// Plug-ins a host must refuse. Built twice: with STOWPAD_BAD_OLD_ENTRY it exports
// only an entry point of another name; otherwise the right name, but a
// registration of another interface version.
#include "stowpad/widget/stowpad_widget.h"

namespace {
StowpadWidgetRegistration registration() {
  StowpadWidgetRegistration r{};
  r.abi_version = STOWPAD_WIDGET_ABI_VERSION + 1;
  r.struct_size = sizeof(StowpadWidgetRegistration);
  r.kind = "Impostor";
  return r;
}
const StowpadWidgetRegistration kRegistration = registration();
}  // namespace

#ifdef STOWPAD_BAD_OLD_ENTRY
extern "C" __attribute__((visibility("default"))) const StowpadWidgetRegistration* stowpad_widget_entry_v0(void) {
  return &kRegistration;
}
#else
extern "C" __attribute__((visibility("default"))) const StowpadWidgetRegistration* stowpad_widget_entry_v1(void) {
  return &kRegistration;
}
#endif
