// WidgetSnapshot: one published pile, the only thing the desktop application and
// the widget share. The application writes it as "snapshot.json" into the shared
// folder; the widget reads it on every timeline build and narrows it to what one
// widget instance shows.
//
// The file is one compact JSON object whose keys are the field names below;
// optional fields are left out when absent, and a missing key or null reads as
// absent. A missing required key, a value of the wrong JSON type or an id that is
// not a UUID makes the whole file unreadable. Unknown keys are ignored.
//
// Plain value, safe to copy and share across threads. read() and write() may run
// in different processes at once: write() replaces the file atomically.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "stowpad/snapshot/widget_box_filter.hpp"
#include "stowpad/snapshot/widget_material.hpp"
#include "stowpad/snapshot/widget_motion_replay.hpp"
#include "stowpad/snapshot/widget_pose.hpp"
#include "stowpad/platform/timestamp.hpp"

namespace stowpad {

struct WidgetSnapshot {
  // The kind under which the widget is registered.
  static constexpr std::string_view kind = "StowpadMediumBox";
  // The snapshot's file name inside the shared folder.
  static constexpr std::string_view fileName = "snapshot.json";
  // Files larger than this are not read.
  static constexpr std::size_t maximumFileSize = 64u << 20;

  Timestamp date;                    // when the snapshot was made
  std::string language;              // locale identifier for the widget's texts
  std::vector<WidgetMaterial> materials;  // the box's materials, in the application's order
  WidgetPoseMap poses;               // recorded pose of each card, keyed by material id text
  double sceneWidth = 0;             // size of the scene `poses` are measured in
  double sceneHeight = 0;
  std::optional<std::vector<WidgetMotionReplay>> precedingArrivals;  // oldest first
  std::optional<WidgetMotionReplay> replay;  // the latest arrival recording

  WidgetSnapshot() = default;
  // precedingArrivals starts absent.
  WidgetSnapshot(Timestamp date, std::string language, std::vector<WidgetMaterial> materials, WidgetPoseMap poses,
                 double sceneWidth, double sceneHeight, std::optional<WidgetMotionReplay> replay);

  friend bool operator==(const WidgetSnapshot&, const WidgetSnapshot&) = default;

  // The shared folder: "MediumBox" inside the application group's container. The
  // container is $STOWPAD_GROUP_CONTAINER when that is set and not empty, else
  // the group id (a build setting) inside $XDG_DATA_HOME, or inside
  // $HOME/.local/share when XDG_DATA_HOME is unset, empty or not absolute (the
  // password entry's home when HOME is unset or not absolute). Nothing
  // when the build has no group id. The folder is not created.
  static std::optional<std::string> sharedDirectory();

  // Reads "snapshot.json" in `folder`. Nothing when the folder is absent (the
  // file system is then not touched), or when the file is missing, unreadable,
  // not a regular file, larger than maximumFileSize or does not decode.
  static std::optional<WidgetSnapshot> read(const std::optional<std::string>& folder) noexcept;

  // Creates `folder` with any missing parents, encodes the snapshot and replaces
  // "snapshot.json" there atomically. Throws the first failure (folder creation,
  // encoding — a non-finite number or text that is not UTF-8 — or the write);
  // a failed encoding or write leaves any previous file as it was.
  void write(const std::string& folder) const;

  // The JSON text of the snapshot. Throws Error (json domain) when a number is not
  // finite or a text is not UTF-8.
  std::string encoded() const;
  // Decodes a JSON text; nothing when it is not a valid snapshot. Never throws.
  static std::optional<WidgetSnapshot> decode(std::string_view json) noexcept;

  // The materials that pass `filter`, ascending by date; equal dates in ascending
  // order of id text. This is the order a widget lays out and draws them.
  std::vector<WidgetMaterial> selected(const WidgetBoxFilter& filter) const;

  // A copy narrowed to what one widget shows: the materials that pass `filter` in
  // the snapshot's own order, and the arrival recordings (precedingArrivals, then
  // replay) narrowed to the arriving cards among the kept materials that are not
  // archived. A recording without arriving ids, or none left, is dropped; one
  // that loses some keeps only those ids and only their poses in every frame.
  // replay becomes the last recording left and precedingArrivals the others (an
  // empty list, never absent). date, language, poses and the scene are unchanged.
  WidgetSnapshot filtered(const WidgetBoxFilter& filter) const&;
  // The same, reusing this snapshot's storage.
  WidgetSnapshot filtered(const WidgetBoxFilter& filter) &&;
};

}  // namespace stowpad
