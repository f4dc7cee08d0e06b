#include "plugin_loader.hpp"

#include <dlfcn.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>

namespace stowpad::host {

PluginLoader::PluginLoader(const std::string& path) {
  handle_ = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (handle_ == nullptr) {
    const char* reason = ::dlerror();
    throw PluginError("cannot load widget plug-in " + path + ": " + (reason ? reason : "unknown error"));
  }
  void* symbol = ::dlsym(handle_, STOWPAD_WIDGET_ENTRY_SYMBOL);
  if (symbol == nullptr) {
    ::dlclose(handle_);
    throw PluginError("refusing widget plug-in " + path + ": it has no entry point " STOWPAD_WIDGET_ENTRY_SYMBOL
                      " (interface version " + std::to_string(STOWPAD_WIDGET_ABI_VERSION) + ")");
  }
  StowpadWidgetEntryV1 entry = nullptr;
  static_assert(sizeof(entry) == sizeof(symbol));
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
    throw PluginError("refusing widget plug-in " + path + ": " + problem);
  }
}

PluginLoader::~PluginLoader() {
  if (handle_ != nullptr) ::dlclose(handle_);
}

std::string pluginPath(const std::string& explicitPath) {
  if (!explicitPath.empty()) return explicitPath;
  if (const char* fromEnvironment = std::getenv("STOWPAD_WIDGET_PLUGIN"); fromEnvironment && *fromEnvironment) {
    return fromEnvironment;
  }
  // An installed host finds the plug-in installed beside it.
  char executable[PATH_MAX];
  const ssize_t length = ::readlink("/proc/self/exe", executable, sizeof executable - 1);
  if (length > 0) {
    std::string installed(executable, static_cast<std::size_t>(length));
    installed = installed.substr(0, installed.rfind('/') + 1) + STOWPAD_INSTALLED_WIDGET_PLUGIN;
    struct stat facts {};
    if (::stat(installed.c_str(), &facts) == 0 && S_ISREG(facts.st_mode)) return installed;
  }
  return STOWPAD_DEFAULT_WIDGET_PLUGIN;
}

}  // namespace stowpad::host
