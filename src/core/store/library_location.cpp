// Library locations: the settings folder, the documents library, the default
// library and the remembered choice in the location file.
#include <sys/stat.h>

#include <array>
#include <cstdlib>
#include <optional>

#include "stowpad/platform/file_system.hpp"
#include "stowpad/platform/json_writer.hpp"
#include "stowpad/build_settings.hpp"
#include "stowpad/platform/json.hpp"
#include "stowpad/store/library.hpp"

namespace stowpad {

namespace {

// The location file is a path; anything larger is not one.
constexpr std::uint64_t kMaxLocationFileSize = 1 << 20;

std::string dataHome() {
  const char* xdg = std::getenv("XDG_DATA_HOME");
  // Relative values are invalid for the XDG variables and are ignored.
  if (xdg != nullptr && xdg[0] == '/') return xdg;
  const char* home = std::getenv("HOME");
  return fs::join(home != nullptr && home[0] != '\0' ? std::string(home) : fs::homeDirectory(), ".local/share");
}

// Earlier versions spelled the settings folder "Stowpad", beside the widget's shared
// folder "stowpad": what a user keeps there is still read, after the current folder.
std::string legacySettingsRoot() { return fs::join(dataHome(), "Stowpad"); }

// The folders a location file or a library is looked for in, the current one first.
std::array<std::string, 2> settingsFolders() { return {Library::settingsRoot(), legacySettingsRoot()}; }

// The path a location file in `folder` holds, if it holds one.
std::optional<std::string> rememberedRoot(const std::string& folder) {
  try {
    const fs::FileBuffer bytes = fs::readFile(fs::join(folder, Library::kLocationFileName), kMaxLocationFileSize);
    const Json location = parseJson(bytes.view());
    if (const std::string* path = location.stringValue()) return fs::absolutePath(*path);
  } catch (const std::exception&) {
    // A missing, unreadable or malformed location file is passed over.
  }
  return std::nullopt;
}

}  // namespace

std::string Library::settingsRoot() { return fs::join(dataHome(), "stowpad"); }

std::string Library::documentsRoot() {
  return fs::join(fs::homeDirectory(), build::kPreview ? "Documents/Stowpad Preview/Box" : "Documents/Stowpad/Box");
}

std::string Library::defaultRoot() {
  const auto folders = settingsFolders();
  for (const std::string& folder : folders) {
    if (auto remembered = rememberedRoot(folder)) return *remembered;
  }
  for (const std::string& folder : folders) {
    if (fs::entryFacts(fs::join(folder, kLibraryFileName))) return folder;
  }
  return documentsRoot();
}

void Library::selectRoot(const std::string& root) {
  // The settings folder is the user's, outside any library: a link to a folder is
  // as good as the folder.
  const std::string settings = settingsRoot();
  struct stat facts {};
  if (::stat(settings.c_str(), &facts) != 0 || !S_ISDIR(facts.st_mode)) fs::createDirectories(settings);
  JsonWriter writer;
  writer.string(fs::absolutePath(root));
  fs::writeFileAtomically(fs::join(settings, kLocationFileName), writer.text());
}

}  // namespace stowpad
