// WidgetMaterial::picturePath: resolves a material's picture path inside the shared
// folder without leaving it and without following a link below it.

#include "stowpad/platform/safe_path.hpp"
#include "stowpad/snapshot/widget_material.hpp"

namespace stowpad {


std::optional<std::string> WidgetMaterial::picturePath(std::string_view sharedFolder) const noexcept {
  if (image.empty() || sharedFolder.empty() || sharedFolder.find('\0') != std::string_view::npos) {
    return std::nullopt;
  }
  if (!safe_path::isRelativePath(image)) return std::nullopt;
  try {
    // Links in the folder's own path are allowed; below it none is followed. Any
    // failure (a link, a file where a folder should be) means no picture.
    return safe_path::resolveBelow(image, sharedFolder);
  } catch (...) {
    return std::nullopt;
  }
}

}  // namespace stowpad
