/*
 * Finds, reads and writes the two small JSON files kept for each widget instance. Folders come
 * from the XDG variables or the home folder, and the instance name becomes the file name.
 * Configuration and state treat trouble differently: an existing configuration that cannot be read
 * throws, while unreadable state counts as nothing remembered. The writers leave out unset values,
 * which the readers turn back into unset ones, so a value survives a round trip.
 */
#include "instance_files.hpp"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <limits>

#include "stowpad/platform/error.hpp"
#include "stowpad/platform/file_system.hpp"
#include "stowpad/platform/json.hpp"
#include "stowpad/platform/json_writer.hpp"

namespace stowpad::host {
namespace {

// Limit in bytes, 65,536, passed for both kinds of file.
constexpr std::uint64_t kLargestFile = 64 * 1024;

std::string xdgFolder(const char* variable, std::string_view fallbackBelowHome) {
  const char* value = std::getenv(variable);
  // The test for "/" also rejects an empty value, whose first character is the terminator. With
  // XDG_CONFIG_HOME=conf the result is the .config folder below home.
  if (value != nullptr && value[0] == '/') return value;
  return fs::join(fs::homeDirectory(), fallbackBelowHome);
}

std::optional<int> coordinate(const Json& object, std::string_view key) {
  const Json* member = object.find(key);
  if (member == nullptr) return std::nullopt;
  const std::optional<std::int64_t> value = member->integerValue();
  // Half of the int range is accepted, so that adding two coordinates cannot overflow: 2 *
  // 1,073,741,823 still fits in an int. A stored 2,000,000,000 is treated as missing.
  if (!value || *value < std::numeric_limits<int>::min() / 2 || *value > std::numeric_limits<int>::max() / 2) {
    return std::nullopt;
  }
  return static_cast<int>(*value);
}

}  // namespace

// The name is pasted into a path unchanged, so "/" is refused, and the ban on a leading "."
// excludes "." and ".." as well as hidden files. "a..b" is accepted.
bool isValidInstanceName(std::string_view name) noexcept {
  if (name.empty() || name.size() > 64 || name.front() == '.') return false;
  return std::all_of(name.begin(), name.end(), [](char c) {
    const auto u = static_cast<unsigned char>(c);
    // The 0x80 test limits isalnum, which follows the locale, to ASCII.
    return u < 0x80 && (std::isalnum(u) || c == '-' || c == '_' || c == '.');
  });
}

std::string configurationFolder() { return fs::join(xdgFolder("XDG_CONFIG_HOME", ".config"), "stowpad/widgets"); }

std::string stateFolder() { return fs::join(xdgFolder("XDG_STATE_HOME", ".local/state"), "stowpad/widgets"); }

std::string configurationPath(std::string_view instance) {
  return fs::join(configurationFolder(), std::string(instance) + ".json");
}

std::string statePath(std::string_view instance) { return fs::join(stateFolder(), std::string(instance) + ".json"); }

InstanceConfiguration readInstanceConfiguration(const std::string& path) {
  // Checked first so that a missing file means defaults; a file that exists but cannot be read
  // still throws from readFile below.
  if (!fs::entryFacts(path)) return {};
  const fs::FileBuffer buffer = fs::readFile(path, kLargestFile);
  return parseConfiguration(buffer.view());
}

void writeInstanceConfiguration(const std::string& path, const InstanceConfiguration& configuration) {
  JsonWriter out;
  out.beginObject();
  if (configuration.scope) {
    out.plainKey("scope");
    out.string(*configuration.scope);
  }
  if (configuration.source) {
    out.plainKey("source");
    out.string(*configuration.source);
  }
  if (configuration.type) {
    out.plainKey("type");
    out.string(*configuration.type);
  }
  // Tests whether the flag is set, not its value: an explicit false is written and stays distinct
  // from unset.
  if (configuration.favoritesOnly) {
    out.plainKey("favoritesOnly");
    out.boolean(*configuration.favoritesOnly);
  }
  out.endObject();
  fs::createDirectories(std::string(fs::parentPath(path)));
  fs::writeFileAtomically(path, out.text() + "\n");
}

// The try block spans the whole function body, so any exception ends in an empty state; one
// leaving a noexcept function would end the process.
InstanceState readInstanceState(const std::string& path) noexcept try {
  const fs::FileBuffer buffer = fs::readFile(path, kLargestFile);
  const Json value = parseJson(buffer.view());
  InstanceState state;
  if (!value.isObject()) return state;
  state.x = coordinate(value, "x");
  state.y = coordinate(value, "y");
  // Half a position is of no use, so {"x": 40} alone leaves both unset and the window is opened
  // without a remembered place.
  if (!state.x || !state.y) state.x = state.y = std::nullopt;
  if (const Json* family = value.find("family"); family && family->stringValue()) {
    state.family = parseFamily(*family->stringValue());
  }
  // A value that is not a boolean counts as not removed.
  if (const Json* removed = value.find("removed")) state.removed = removed->boolValue().value_or(false);
  return state;
} catch (...) {
  return {};
}

void writeInstanceState(const std::string& path, const InstanceState& state) {
  JsonWriter out;
  out.beginObject();
  // Follows the reader's rule that the coordinates count only as a pair.
  if (state.x && state.y) {
    out.plainKey("x");
    out.integer(*state.x);
    out.plainKey("y");
    out.integer(*state.y);
  }
  if (state.family) {
    out.plainKey("family");
    out.string(familyText(*state.family));
  }
  // Written only when true, since the reader takes a missing key as false.
  if (state.removed) {
    out.plainKey("removed");
    out.boolean(true);
  }
  out.endObject();
  fs::createDirectories(std::string(fs::parentPath(path)));
  fs::writeFileAtomically(path, out.text() + "\n");
}

}  // namespace stowpad::host
