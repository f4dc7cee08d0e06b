/*
 * Keeps a box's preferences and window placement as small JSON files in a per-user state folder.
 * Reading starts from default values and overwrites those the file holds in usable form; writing
 * builds a new object and replaces the whole file, so a key not set here is lost. No state is held
 * in memory between calls: the path is worked out anew in each one.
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
  try {
    const fs::FileBuffer bytes = fs::readFile(path, kSettingsFileLimit);
    Json value = parseJson(bytes.view());
    if (value.isObject()) return value;
  } catch (const Error&) {
  }
  return std::nullopt;
}

void writeObject(const std::string& path, const Json& value) {
  fs::createDirectories(folder());
  fs::writeFileAtomically(path, writeJson(value, JsonKeyOrder::sorted));
}

// A short stable name for a folder path (64-bit FNV-1a).
std::string fingerprint(const std::string& text) {
  // Saved placements are found by this value, so changing a constant or the order of xor and
  // multiply would orphan them. The text "a" gives "af63dc4c8601ec8c".
  std::uint64_t hash = 14695981039346656037ULL;
  for (const char c : text) {
    // Without the cast a byte above 127 would sign-extend where char is signed and give another
    // name.
    hash ^= static_cast<unsigned char>(c);
    hash *= 1099511628211ULL;
  }
  return fmt::format("{:016x}", hash);
}

}  // namespace

std::string folder() {
  // An unset, empty or relative value is passed over: "state" leads to .local/state in the home
  // directory.
  const char* state = std::getenv("XDG_STATE_HOME");
  const std::string base =
      state != nullptr && *state == '/' ? std::string(state) : fs::join(fs::homeDirectory(), ".local/state");
  return fs::join(base, "stowpad/box");
}

std::string preferencesFile() { return fs::join(folder(), "settings.json"); }

std::string placementFile(const std::string& libraryRoot) {
  return fs::join(folder(), "box-" + fingerprint(fs::absolutePath(libraryRoot)) + ".json");
}

BoxPreferences readPreferences() {
  BoxPreferences preferences;
  if (const std::optional<Json> value = readObject(preferencesFile())) {
    if (const Json* sensitivity = value->find("motionSensitivity")) {
      preferences.motionSensitivity = MotionSensitivity::bounded(sensitivity->doubleValue().value_or(NAN));
    }
    if (const Json* reduce = value->find("reduceMotion")) preferences.reduceMotion = reduce->boolValue().value_or(false);
  }
  return preferences;
}

void writePreferences(const BoxPreferences& preferences) {
  Json value = Json::object();
  value.set("motionSensitivity", MotionSensitivity::bounded(preferences.motionSensitivity));
  value.set("reduceMotion", preferences.reduceMotion);
  writeObject(preferencesFile(), value);
}

BoxPlacement readPlacement(const std::string& libraryRoot) {
  BoxPlacement placement;
  if (const std::optional<Json> value = readObject(placementFile(libraryRoot))) {
    if (const Json* size = value->find("size"); size && size->stringValue()) {
      if (const auto preset = BoxSize::fromRawValue(*size->stringValue())) placement.size = *preset;
    }
    const Json* x = value->find("x");
    const Json* y = value->find("y");
    // The position counts only as a pair: a lone or non-integer coordinate leaves both empty.
    // Clamping comes before the cast because a 64-bit value may not fit an int; 250000 becomes
    // 100000.
    if (x && y && x->integerValue() && y->integerValue()) {
      placement.x = static_cast<int>(std::clamp<std::int64_t>(*x->integerValue(), -100000, 100000));
      placement.y = static_cast<int>(std::clamp<std::int64_t>(*y->integerValue(), -100000, 100000));
    }
  }
  return placement;
}

void writePlacement(const std::string& libraryRoot, const BoxPlacement& placement) {
  Json value = Json::object();
  // The file name holds just a hash; this entry tells which folder it stands for. readPlacement
  // does not read it.
  value.set("library", fs::absolutePath(libraryRoot));
  value.set("size", std::string(placement.size.rawValue()));
  if (placement.x && placement.y) {
    value.set("x", *placement.x);
    value.set("y", *placement.y);
  }
  writeObject(placementFile(libraryRoot), value);
}

}  // namespace stowpad::box::BoxSettings
