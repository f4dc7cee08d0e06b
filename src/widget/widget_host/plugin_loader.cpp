/*
 * Chooses a plug-in path, loads the library and accepts it only after its registration passes the
 * checks. The registration is reached through a pointer obtained from the plug-in, so references
 * to it must not be used after the PluginLoader is gone. Each refusal closes the library and
 * throws, so a constructed loader has a registration of the right version and sufficient size.
 */
#include "plugin_loader.hpp"

#include <dlfcn.h>

#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "stowpad/platform/error.hpp"

namespace stowpad::host {

PluginLoader::PluginLoader(const std::string& path) {
  // RTLD_NOW makes unresolved symbols fail here instead of at a later call; RTLD_LOCAL keeps the
  // plug-in's symbols from libraries loaded afterwards.
  handle_ = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (handle_ == nullptr) {
    const char* reason = ::dlerror();
    throw Error::application(ApplicationErrorCode::pluginRefused, "cannot load widget plug-in " + path + ": " + (reason ? reason : "unknown error"));
  }
  void* symbol = ::dlsym(handle_, STOWPAD_WIDGET_ENTRY_SYMBOL);
  // The destructor does not run when a constructor throws, so each refusal closes the handle
  // itself.
  if (symbol == nullptr) {
    ::dlclose(handle_);
    throw Error::application(ApplicationErrorCode::pluginRefused, "refusing widget plug-in " + path + ": it has no entry point " STOWPAD_WIDGET_ENTRY_SYMBOL
                      " (interface version " + std::to_string(STOWPAD_WIDGET_ABI_VERSION) + ")");
  }
  StowpadWidgetEntryV1 entry = nullptr;
  static_assert(sizeof(entry) == sizeof(symbol));
  // Copies the bits because C++ does not guarantee a cast from an object pointer to a function
  // pointer.
  __builtin_memcpy(&entry, &symbol, sizeof(entry));
  registration_ = entry();
  std::string problem;
  if (registration_ == nullptr) {
    problem = "its entry point returned no registration";
  } else if (registration_->abi_version != STOWPAD_WIDGET_ABI_VERSION) {
    problem = "its interface version is " + std::to_string(registration_->abi_version) + ", this host speaks " +
              std::to_string(STOWPAD_WIDGET_ABI_VERSION);
  } else if (registration_->struct_size < sizeof(StowpadWidgetRegistration)) {
    problem = "its registration is " + std::to_string(registration_->struct_size) + " bytes, expected at least " +
              std::to_string(sizeof(StowpadWidgetRegistration));
  }
  if (!problem.empty()) {
    ::dlclose(handle_);
    handle_ = nullptr;
    throw Error::application(ApplicationErrorCode::pluginRefused, "refusing widget plug-in " + path + ": " + problem);
  }
}

PluginLoader::~PluginLoader() {
  if (handle_ != nullptr) ::dlclose(handle_);
}

std::string pluginPath(const std::string& explicitPath) {
  if (!explicitPath.empty()) return explicitPath;
  // A variable set to an empty string counts as unset.
  if (const char* fromEnvironment = std::getenv("STOWPAD_WIDGET_PLUGIN"); fromEnvironment && *fromEnvironment) {
    return fromEnvironment;
  }
  // An installed host loads the plug-in installed with it.
  std::error_code error;
  const std::filesystem::path host = std::filesystem::read_symlink("/proc/self/exe", error);
  if (!error) {
    const std::filesystem::path installed = host.parent_path() / STOWPAD_INSTALLED_WIDGET_PLUGIN;
    // Only this candidate is tested for existence; a missing explicit path surfaces when dlopen
    // fails.
    if (std::filesystem::exists(installed, error)) return installed.lexically_normal().string();
  }
  return STOWPAD_DEFAULT_WIDGET_PLUGIN;
}

}  // namespace stowpad::host
