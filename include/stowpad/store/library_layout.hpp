// The names of everything the store keeps in a library folder and beside it: files,
// folders, and the prefixes of the transient folders its operations stage their work
// in. The one place these names are spelt; LibraryCheck tells transient names by them.
#pragma once

#include <string_view>

namespace stowpad::library_layout {

// The records of the library.
inline constexpr std::string_view kLibraryFileName = "library.json";
// Stored files of the flat layout: "Originals/" + a record's `file`.
inline constexpr std::string_view kOriginalsFolderName = "Originals";
// Present (holding "1") while the library keeps the named-box layout.
inline constexpr std::string_view kBoxLayoutMarkerName = ".box-layout";
// In the settings folder: the library chosen last, as a JSON string.
inline constexpr std::string_view kLocationFileName = "location.json";

// Box folders of the named-box layout: the home box, and the labels of collections
// without a name, by kind (daily, manual, any other).
inline constexpr std::string_view kCurrentBoxFolderName = "当前盒子";
inline constexpr std::string_view kDailyBoxLabel = "每日收纳";
inline constexpr std::string_view kManualBoxLabel = "手动收纳";
inline constexpr std::string_view kOtherBoxLabel = "历史收纳";

// Recordings and the "Capture-" materials' twins of them, which trash takes along.
inline constexpr std::string_view kRecordingsFolderName = "Recordings";
inline constexpr std::string_view kRecordingTwinPrefix = "recording-";
// The records a trashed folder holds, beside their files.
inline constexpr std::string_view kMaterialsFileName = "materials.json";

// Transient folders, each prefix followed by a UUID. The named-box save's new names
// and copies.
inline constexpr std::string_view kMaterialStagingPrefix = ".material-";
// addFile copies into one of these beside the destination, and the copy takes its
// stored name only once complete and flushed. One left by a killed process holds
// nothing but part of an outside file: repair deletes it.
inline constexpr std::string_view kAddingStagingPrefix = ".Stowpad-adding-";
// What goes to the system trash, gathered in the root.
inline constexpr std::string_view kSystemTrashFolderPrefix = "Stowpad-";
// What permanent deletion moved aside until the new library.json stands.
inline constexpr std::string_view kDeletingFolderPrefix = ".Deleting-";
// In an export's destination: each copy until it is complete.
inline constexpr std::string_view kExportFolderPrefix = ".Stowpad-export-";
// Beside a library copy's destination: the copy until it is verified.
inline constexpr std::string_view kMigrationFolderPrefix = ".Stowpad-migration-";
// What the hidden staging prefixes above share (".Stowpad-" + a word + "-").
inline constexpr std::string_view kHiddenStagingPrefix = ".Stowpad-";

}  // namespace stowpad::library_layout
