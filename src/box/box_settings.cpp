/*
 * Keeps a box's settings as small JSON files under the XDG folders and builds the desktop entry
 * that starts it at login. Path functions choose each file's place, and the read and write pairs
 * share them, so both sides agree on the location. Reading starts from default values and replaces
 * a field only when its key is found, so a partial file still gives a full result. Writing builds
 * a new object each time, so keys this code doesn't set are dropped from the file.
 */
#include "box_settings.hpp"

#include <cstdint>
#include <cstdlib>

#include <fmt/format.h>

#include "stowpad/motion/motion_sensitivity.hpp"
#include "stowpad/platform/error.hpp"
#include "stowpad/platform/file_system.hpp"
#include "stowpad/platform/json.hpp"

namespace stowpad::box::BoxSettings {
namespace {

constexpr std::uint64_t kSettingsFileLimit = 65536;

// The JSON object in `path`, or nothing when it is missing or unreadable.
std::optional<Json> readObject(const std::string& path) {
  // Three cases end in nullopt: a failed read, a failed parse, and valid JSON that is not an
  // object, such as an array.
  try {
    const fs::FileBuffer bytes = fs::readFile(path, kSettingsFileLimit);
    Json value = parseJson(bytes.view());
    if (value.isObject()) return value;
  } catch (const Error&) {
  }
  return std::nullopt;
}

void writeObject(const std::string& path, const Json& value) {
  fs::createDirectories(std::string(fs::parentPath(path)));
  fs::writeFileAtomically(path, writeJson(value, JsonKeyOrder::sorted));
}

// A short stable name for a folder path (64-bit FNV-1a).
std::string fingerprint(const std::string& text) {
  // The result is part of a file name on disk, so changing the constants or the xor-then-multiply
  // order would leave remembered placements unfound. The unsigned cast keeps bytes above 127 from
  // being sign-extended, which would make the name depend on the platform's char.
  std::uint64_t hash = 14695981039346656037ULL;
  for (const char c : text) {
    hash ^= static_cast<unsigned char>(c);
    hash *= 1099511628211ULL;
  }
  return fmt::format("{:016x}", hash);
}

}  // namespace

// $variable when it is an absolute path, else `fallback` under the home folder.
std::string baseFolder(const char* variable, const char* fallback) {
  // An unset, empty or relative value falls back: "/data/cfg" is used as it stands, "cfg" is
  // ignored.
  const char* value = std::getenv(variable);
  return value != nullptr && *value == '/' ? std::string(value) : fs::join(fs::homeDirectory(), fallback);
}

std::string folder() { return fs::join(baseFolder("XDG_STATE_HOME", ".local/state"), "stowpad/box"); }

std::string preferencesFile() { return fs::join(baseFolder("XDG_CONFIG_HOME", ".config"), "stowpad/box.json"); }

// The path is made absolute before hashing, so a relative and an absolute spelling of one folder
// share a file.
std::string placementFile(const std::string& libraryRoot) {
  return fs::join(folder(), "box-" + fingerprint(fs::absolutePath(libraryRoot)) + ".json");
}

BoxPreferences readPreferences() {
  BoxPreferences preferences;
  // The older file is consulted only when box.json doesn't exist. A box.json that is present but
  // unreadable gives the defaults, so stale settings don't come back.
  std::optional<Json> value = readObject(preferencesFile());
  // Preferences an earlier box kept beside its placements.
  if (!value && !fs::entryFacts(preferencesFile())) value = readObject(fs::join(folder(), "settings.json"));
  if (!value) return preferences;
  if (const Json* sensitivity = value->find("motionSensitivity")) {
    preferences.motionSensitivity = MotionSensitivity::bounded(sensitivity->doubleValue().value_or(NAN));
  }
  // An absent key keeps the default; a present key that is not a boolean reads as false.
  const auto flag = [&](const char* key, bool& field) {
    if (const Json* found = value->find(key)) field = found->boolValue().value_or(false);
  };
  flag("reduceMotion", preferences.reduceMotion);
  flag("clipboardCollection", preferences.clipboardCollection);
  flag("watchScreenshots", preferences.watchScreenshots);
  flag("startAtLogin", preferences.startAtLogin);
  if (const Json* size = value->find("boxSize"); size && size->stringValue()) {
    if (const auto preset = BoxSize::fromRawValue(*size->stringValue())) preferences.boxSize = *preset;
  }
  return preferences;
}

void writePreferences(const BoxPreferences& preferences) {
  Json value = Json::object();
  value.set("motionSensitivity", MotionSensitivity::bounded(preferences.motionSensitivity));
  value.set("reduceMotion", preferences.reduceMotion);
  value.set("clipboardCollection", preferences.clipboardCollection);
  value.set("watchScreenshots", preferences.watchScreenshots);
  value.set("startAtLogin", preferences.startAtLogin);
  value.set("boxSize", std::string(preferences.boxSize.rawValue()));
  writeObject(preferencesFile(), value);
}

BoxPlacement readPlacement(const std::string& libraryRoot, BoxSize fallback) {
  BoxPlacement placement;
  placement.size = fallback;
  if (const std::optional<Json> value = readObject(placementFile(libraryRoot))) {
    if (const Json* size = value->find("size"); size && size->stringValue()) {
      if (const auto preset = BoxSize::fromRawValue(*size->stringValue())) placement.size = *preset;
    }
    const Json* x = value->find("x");
    const Json* y = value->find("y");
    // A position counts only as a pair. Clamping happens in 64 bits before the cast, so a stored
    // 5000000000 becomes 100000 instead of being narrowed to an unrelated int.
    if (x && y && x->integerValue() && y->integerValue()) {
      placement.x = static_cast<int>(std::clamp<std::int64_t>(*x->integerValue(), -100000, 100000));
      placement.y = static_cast<int>(std::clamp<std::int64_t>(*y->integerValue(), -100000, 100000));
    }
  }
  return placement;
}

void writePlacement(const std::string& libraryRoot, const BoxPlacement& placement) {
  Json value = Json::object();
  // Kept for people inspecting the folder, since the hashed file name can't be turned back into a
  // path; readPlacement ignores it.
  value.set("library", fs::absolutePath(libraryRoot));
  value.set("size", std::string(placement.size.rawValue()));
  if (placement.x && placement.y) {
    value.set("x", *placement.x);
    value.set("y", *placement.y);
  }
  writeObject(placementFile(libraryRoot), value);
}

namespace {

// A word of a desktop entry's Exec line, quoted as the entry format asks: in
// quotes, a backslash before " ` $ and \, each backslash then doubled because
// the value is a string; a field code's % doubled.
std::string execWord(const std::string& word) {
  std::string out = "\"";
  for (const char c : word) {
    if (c == '\\') {
      // The literal yields four backslashes for each one in the word: quoting doubles it, then
      // string escaping doubles both. A dollar sign likewise gets two in front.
      out += "\\\\\\\\";
    } else if (c == '"' || c == '`' || c == '$') {
      out += "\\\\";
      out += c;
    } else if (c == '%') {
      out += "%%";
    } else {
      out += c;
    }
  }
  return out + "\"";
}

}  // namespace

std::string autostartFile() {
  return fs::join(baseFolder("XDG_CONFIG_HOME", ".config"), "autostart/stowpad-box.desktop");
}

std::string autostartEntry(const std::string& program, const std::string& libraryRoot) {
  return "[Desktop Entry]\nType=Application\nName=Stowpad Box\n"
         "Comment=Shows your Stowpad materials in a floating box\nExec=" +
         execWord(program) + " --library " + execWord(fs::absolutePath(libraryRoot)) +
         "\nTerminal=false\nX-GNOME-Autostart-enabled=true\n";
}

void writeAutostart(const std::string& program, const std::string& libraryRoot) {
  fs::createDirectories(std::string(fs::parentPath(autostartFile())));
  fs::writeFileAtomically(autostartFile(), autostartEntry(program, libraryRoot));
}

void removeAutostart() {
  // Checking first makes removal a no-op when autostart was never enabled.
  if (fs::entryFacts(autostartFile())) fs::removeItem(autostartFile());
}

}  // namespace stowpad::box::BoxSettings
