// BoxSettings: what a box remembers between runs: the preferences shared by
// every box in ${XDG_CONFIG_HOME:-~/.config}/stowpad/box.json (motion
// sensitivity, reduced motion, clipboard collection, the screenshot folder
// watch, start at login; read from the older state folder's "settings.json"
// until box.json is first written) and, per box, under
// ${XDG_STATE_HOME:-~/.local/state}/stowpad/box/, its size preset and window
// position in a file named after the library's folder. Files are replaced
// atomically; a missing or unreadable file gives the defaults (a box never
// fails to open over its settings).
// Plain values and functions; one thread at a time per file.
#pragma once

#include <optional>
#include <string>

#include "stowpad/geometry/box_size.hpp"

namespace stowpad::box {

struct BoxPreferences {
  double motionSensitivity = 0.7;
  bool reduceMotion = false;
  // Every new clipboard text, link or picture becomes a material.
  bool clipboardCollection = false;
  // New pictures in the screenshot folder become screenshot materials.
  bool watchScreenshots = false;
  // The box starts at login (an autostart entry).
  bool startAtLogin = false;
  // The size a box opens at before it remembers one of its own (the last size chosen).
  BoxSize boxSize = BoxSize::medium;
  friend bool operator==(const BoxPreferences&, const BoxPreferences&) = default;
};

struct BoxPlacement {
  BoxSize size = BoxSize::medium;
  // Top-left corner of the window on the screen, in pixels of the display.
  std::optional<int> x;
  std::optional<int> y;
  friend bool operator==(const BoxPlacement&, const BoxPlacement&) = default;
};

namespace BoxSettings {

// The folder holding the box's placements (not created here).
std::string folder();
// ${XDG_CONFIG_HOME:-~/.config}/stowpad/box.json
std::string preferencesFile();
// The placement file of the box of the library at `libraryRoot`.
std::string placementFile(const std::string& libraryRoot);

BoxPreferences readPreferences();
// Throws the file layer's error when the file cannot be written.
void writePreferences(const BoxPreferences& preferences);
// The remembered placement; `fallback` as the size when the box has none.
BoxPlacement readPlacement(const std::string& libraryRoot, BoxSize fallback = BoxSize::medium);
void writePlacement(const std::string& libraryRoot, const BoxPlacement& placement);

// ${XDG_CONFIG_HOME:-~/.config}/autostart/stowpad-box.desktop
std::string autostartFile();
// The autostart entry that starts `program` on the library at `libraryRoot`.
std::string autostartEntry(const std::string& program, const std::string& libraryRoot);
// Writes the entry atomically (creating the folder), or removes it (nothing
// when there is none). Throw the file layer's errors.
void writeAutostart(const std::string& program, const std::string& libraryRoot);
void removeAutostart();

}  // namespace BoxSettings
}  // namespace stowpad::box
