// Picture thumbnails through the thumbnailer plug-in, which stays loaded for the
// rest of the process once loaded.
#include <dlfcn.h>

#include <cstdlib>
#include <filesystem>
#include <string_view>
#include <vector>

#include <fmt/format.h>

#include "ctl_thumbnail.hpp"
#include "stowpad/platform/error.hpp"
#include "thumbnailer_plugin.h"

namespace stowpad::ctl {

namespace {

// The Debian package of the decoder library the plug-in is linked with.
constexpr std::string_view kDecoderPackage = "libvips42";

// Where the plug-in may be, in the order tried.
std::vector<std::string> candidates() {
  // A non-empty variable is the only candidate, so a wrong path there ends in an error instead of
  // falling back to the installed plug-in; an empty one counts as unset.
  if (const char* chosen = std::getenv("STOWPAD_THUMBNAILER"); chosen != nullptr && *chosen != '\0') return {chosen};
  std::vector<std::string> paths;
  std::error_code error;
  const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", error);
  // Normalising folds any ".." by text alone, without touching the disk, so that the next line can
  // compare the result with the installed path.
  if (!error) paths.push_back((program.parent_path() / STOWPAD_THUMBNAILER_FROM_BIN).lexically_normal().string());
  // The installed path is left out only when the list already starts with it, so the list is never
  // empty; pluginPath() relies on that when it calls front().
  if (paths.empty() || paths.front() != STOWPAD_THUMBNAILER_INSTALLED) paths.emplace_back(STOWPAD_THUMBNAILER_INSTALLED);
  return paths;
}

std::string pluginPath() {
  const std::vector<std::string> paths = candidates();
  for (const std::string& path : paths) {
    std::error_code error;
    // With the error_code overload, a path that cannot be examined counts as absent and the next
    // one is tried, instead of an exception ending the search.
    if (std::filesystem::exists(path, error)) return path;
  }
  std::string tried = fmt::format("\"{}\"", paths.front());
  for (std::size_t i = 1; i < paths.size(); ++i) tried += fmt::format(" or \"{}\"", paths[i]);
  throw Error::fileDescribed(FileErrorKind::readNoSuchFile,
              fmt::format("Picture thumbnails need the thumbnailer plug-in, which is missing: there is no {}. "
                          "Install stowpad-widget (the package that holds it), or set STOWPAD_THUMBNAILER "
                          "to the plug-in's file.",
                          tried));
}

StowpadThumbnailerWriteV1 loadThumbnailer() {
  const std::string path = pluginPath();
  // RTLD_NOW resolves the plug-in's functions here, so an unresolved one shows up as a load error
  // and not in the middle of a thumbnail. RTLD_LOCAL keeps its symbols from serving libraries
  // loaded later.
  void* handle = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr) {
    const char* reason = ::dlerror();
    throw Error::fileDescribed(FileErrorKind::readUnknown,
                fmt::format("Picture thumbnails need the thumbnailer plug-in \"{}\", which cannot be loaded: {}. "
                            "It needs libvips (Debian package {}).",
                            path, reason != nullptr ? reason : "unknown error", kDecoderPackage));
  }
  void* symbol = ::dlsym(handle, STOWPAD_THUMBNAILER_ENTRY_SYMBOL);
  if (symbol == nullptr) {
    ::dlclose(handle);
    throw Error::fileDescribed(FileErrorKind::readUnknown,
                fmt::format("\"{}\" is no thumbnailer plug-in of this stowpadctl: it has no entry point {}.", path,
                            STOWPAD_THUMBNAILER_ENTRY_SYMBOL));
  }
  StowpadThumbnailerWriteV1 entry = nullptr;
  static_assert(sizeof(entry) == sizeof(symbol));
  // Copies the pointer's bits, since C++ does not guarantee a cast from an object pointer to a
  // function pointer; the assertion above keeps the sizes equal.
  __builtin_memcpy(&entry, &symbol, sizeof(entry));
  return entry;
}

// The plug-in's entry point, loaded on the first call; a failed load is tried again
// by the next call.
StowpadThumbnailerWriteV1 thumbnailer() {
  static const StowpadThumbnailerWriteV1 entry = loadThumbnailer();
  return entry;
}

}  // namespace

void prepareThumbnails() { thumbnailer(); }

std::optional<std::pair<int, int>> writeThumbnail(const std::string& source, const std::string& target) {
  int width = 0;
  int height = 0;
  // Any non-zero status becomes an empty result, and the size is used only after a success.
  if (thumbnailer()(source.c_str(), target.c_str(), kThumbnailPixels, &width, &height) != 0) return std::nullopt;
  return std::pair{width, height};
}

}  // namespace stowpad::ctl
