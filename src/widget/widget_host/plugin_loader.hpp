// Loading a widget plug-in: dlopen, look up the versioned entry point, check the
// registration's interface version and size. The library stays loaded for the
// life of the PluginLoader.
// One loader per thread.
#pragma once

#include <string>

#include "stowpad/widget/stowpad_widget.h"

namespace stowpad::host {

class PluginLoader {
 public:
  // Loads the plug-in at `path`. Throws stowpad::Error (ApplicationErrorCode::pluginRefused) when it cannot be loaded,
  // lacks the entry point STOWPAD_WIDGET_ENTRY_SYMBOL, returns no registration,
  // or its registration has another interface version or is too small.
  explicit PluginLoader(const std::string& path);
  ~PluginLoader();
  PluginLoader(const PluginLoader&) = delete;
  PluginLoader& operator=(const PluginLoader&) = delete;

  const StowpadWidgetRegistration& registration() const noexcept { return *registration_; }

 private:
  void* handle_ = nullptr;
  const StowpadWidgetRegistration* registration_ = nullptr;
};

// The plug-in to load: `explicitPath` when not empty, else $STOWPAD_WIDGET_PLUGIN
// when set, else the one installed with this host (in the project's library
// folder below the host's prefix) when there is one, else the one built with it.
std::string pluginPath(const std::string& explicitPath);

}  // namespace stowpad::host
