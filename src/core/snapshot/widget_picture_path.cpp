// WidgetMaterial::picturePath: resolves a material's picture path inside the shared
// folder without leaving it and without following a link below it.

#include <sys/stat.h>

#include <cerrno>

#include "stowpad/platform/file_system.hpp"
#include "stowpad/snapshot/widget_material.hpp"

namespace stowpad {

namespace {

// Every component non-empty, not "." or "..", without NUL; so no leading,
// trailing or doubled "/" either.
bool isSafeRelativePath(std::string_view path) noexcept {
  if (path.empty()) return false;
  std::size_t start = 0;
  for (;;) {
    const std::size_t slash = path.find('/', start);
    const std::string_view component =
        path.substr(start, slash == std::string_view::npos ? std::string_view::npos : slash - start);
    if (component.empty() || component == "." || component == ".." ||
        component.find('\0') != std::string_view::npos) {
      return false;
    }
    if (slash == std::string_view::npos) return true;
    start = slash + 1;
  }
}

}  // namespace

std::optional<std::string> WidgetMaterial::picturePath(std::string_view sharedFolder) const noexcept {
  if (image.empty() || sharedFolder.empty() || sharedFolder.find('\0') != std::string_view::npos) {
    return std::nullopt;
  }
  if (!isSafeRelativePath(image)) return std::nullopt;
  try {
    // Links in the folder's own path are allowed; below it none is followed.
    std::string path = fs::resolveLinks(fs::absolutePath(sharedFolder));
    std::string_view rest = image;
    for (;;) {
      const std::size_t slash = rest.find('/');
      path = fs::join(path, rest.substr(0, slash));
      struct stat facts {};
      const int error = fs::entryFactsErrno(path, facts);
      if (error == 0) {
        if (S_ISLNK(facts.st_mode)) return std::nullopt;
      } else if (error != ENOENT) {
        // For example a regular file where a folder should be.
        return std::nullopt;
      }
      if (slash == std::string_view::npos) return path;
      rest.remove_prefix(slash + 1);
    }
  } catch (...) {
    return std::nullopt;
  }
}

}  // namespace stowpad
