// WidgetSnapshot: construction, the shared folder, and reading and writing the
// snapshot file.

#include "stowpad/snapshot/widget_snapshot.hpp"

#include <cstdlib>
#include <utility>

#include "stowpad/platform/file_system.hpp"
#include "stowpad/build_settings.hpp"

namespace stowpad {

namespace {

// The value of an environment variable when it is set and not empty.
std::optional<std::string> environmentValue(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr || value[0] == '\0') return std::nullopt;
  return std::string(value);
}

// The group id is used as one folder name; anything else is not a usable group.
bool isUsableGroupID(std::string_view id) noexcept {
  return !id.empty() && id != "." && id != ".." && id.find('/') == std::string_view::npos &&
         id.find('\0') == std::string_view::npos;
}

}  // namespace

WidgetSnapshot::WidgetSnapshot(Timestamp date, std::string language, std::vector<WidgetMaterial> materials,
                               WidgetPoseMap poses, double sceneWidth, double sceneHeight,
                               std::optional<WidgetMotionReplay> replay)
    : date(date),
      language(std::move(language)),
      materials(std::move(materials)),
      poses(std::move(poses)),
      sceneWidth(sceneWidth),
      sceneHeight(sceneHeight),
      replay(std::move(replay)) {}

std::optional<std::string> WidgetSnapshot::sharedDirectory() {
  std::string container;
  if (auto named = environmentValue("STOWPAD_GROUP_CONTAINER")) {
    container = std::move(*named);
  } else {
    constexpr std::string_view group = build::kAppGroup;
    if (!isUsableGroupID(group)) return std::nullopt;
    // A relative XDG_DATA_HOME is invalid and ignored, as an unset one is.
    std::optional<std::string> dataHome = environmentValue("XDG_DATA_HOME");
    // Unset, it is $HOME/.local/share, as for every other program of the session (and
    // as the library's settings folder); the password entry's home only without $HOME.
    if (!dataHome || !dataHome->starts_with('/')) {
      std::optional<std::string> home = environmentValue("HOME");
      if (!home || !home->starts_with('/')) home = fs::homeDirectory();
      dataHome = fs::join(*home, ".local/share");
    }
    container = fs::join(*dataHome, group);
  }
  return fs::join(container, "MediumBox");
}

std::optional<WidgetSnapshot> WidgetSnapshot::read(const std::optional<std::string>& folder) noexcept {
  if (!folder) return std::nullopt;
  try {
    const fs::FileBuffer bytes = fs::readFile(fs::join(*folder, fileName), maximumFileSize);
    return decode(bytes.view());
  } catch (...) {
    return std::nullopt;
  }
}

void WidgetSnapshot::write(const std::string& folder) const {
  fs::createDirectories(folder);
  // Encoded in full before the file is touched, so a failure leaves the old file.
  const std::string bytes = encoded();
  fs::writeFileAtomically(fs::join(folder, fileName), bytes);
}

}  // namespace stowpad
