// Library locations: the settings folder, the documents library, the default
// library and the remembered choice in the location file.
#include <sys/stat.h>

#include <cstdlib>

#include "stowpad/platform/file_system.hpp"
#include "stowpad/platform/json_writer.hpp"
#include "stowpad/build_settings.hpp"
#include "stowpad/platform/json.hpp"
#include "core/store/library_internals.hpp"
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

std::string locationFile() { return fs::join(library_locations::settingsRoot(), library_layout::kLocationFileName); }

}  // namespace

std::string library_locations::settingsRoot() { return fs::join(dataHome(), "Stowpad"); }

std::string library_locations::documentsRoot() {
  return fs::join(fs::homeDirectory(), build::kPreview ? "Documents/Stowpad Preview/Box" : "Documents/Stowpad/Box");
}

std::string Library::settingsRoot() { return library_locations::settingsRoot(); }

std::string Library::documentsRoot() { return library_locations::documentsRoot(); }

std::string Library::defaultRoot() {
  try {
    const fs::FileBuffer bytes = fs::readFile(locationFile(), kMaxLocationFileSize);
    const Json location = parseJson(bytes.view());
    if (const std::string* path = location.stringValue()) return fs::absolutePath(*path);
  } catch (const std::exception&) {
    // A missing, unreadable or malformed location file is passed over.
  }
  const std::string settings = library_locations::settingsRoot();
  if (fs::entryFacts(fs::join(settings, library_layout::kLibraryFileName))) return settings;
  return library_locations::documentsRoot();
}

void Library::selectRoot(const std::string& root) {
  // The settings folder is the user's, outside any library: a link to a folder is
  // as good as the folder.
  const std::string settings = library_locations::settingsRoot();
  struct stat facts {};
  if (::stat(settings.c_str(), &facts) != 0 || !S_ISDIR(facts.st_mode)) fs::createDirectories(settings);
  JsonWriter writer;
  writer.string(fs::absolutePath(root));
  fs::writeFileAtomically(locationFile(), writer.text());
}

}  // namespace stowpad
