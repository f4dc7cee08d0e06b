// LibraryCheck: finds what interrupted operations leave in a library folder, and
// clears it without losing a byte of the user's. It reports records whose stored
// file is missing, items below the root that no record references, unreferenced
// files and folders whose content equals a referenced item's, the staging folders
// and temporary files of operations that did not finish, and empty folders; repair
// puts staged files back for records that miss them, removes temporaries and exact
// duplicates, and hands every other unreferenced item to the system trash.
// Hold the library's writer lock while checking, so that another writer's work in
// progress is not taken for a leftover. Namespace of free functions; one thread at a
// time per library.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "stowpad/platform/uuid.hpp"
#include "stowpad/store/library.hpp"

namespace stowpad::LibraryCheck {

struct Report {
  struct MissingFile {
    Uuid id;
    std::string path;  // the record's stored path, relative to the root
  };
  struct Item {
    std::string path;  // relative to the root
    std::uint64_t bytes = 0;  // of the regular files in it
    std::optional<std::string> sameAs;  // duplicates: the referenced item with the same content
  };
  std::vector<MissingFile> missingFiles;
  std::vector<Item> unreferenced;
  std::vector<Item> duplicates;
  std::vector<Item> temporaries;
  std::vector<Item> emptyFolders;

  static std::uint64_t bytes(const std::vector<Item>& items);
  bool clean() const noexcept {
    return missingFiles.empty() && unreferenced.empty() && duplicates.empty() && temporaries.empty() &&
           emptyFolders.empty();
  }
};

struct Repair {
  struct Trashed {
    std::string path;      // where it was, relative to the root
    std::string location;  // where the trash keeps it
    std::uint64_t bytes = 0;
  };
  // A step that failed: its item stays as it was.
  struct Failure {
    std::string path;         // the item, relative to the root
    std::string description;  // what could not be done, and why
  };
  std::vector<Report::MissingFile> restored;  // stored files put back from a staging folder
  std::vector<Report::Item> removed;          // temporaries, duplicates and empty folders
  std::vector<Trashed> trashed;               // every other unreferenced item
  std::vector<Failure> failures;              // steps that failed, in the order they ran
  Report after;                               // the check once the repair is done
};


// Whether `name` is one the store gives to something transient: ".material-",
// ".Deleting-", "Stowpad-", ".Stowpad-migration-" or ".Stowpad-" + a word, each
// followed by a UUID, or a temporary file "." + name + "." + UUID + ".tmp".
bool isTemporaryName(std::string_view name);

// Examines the library folder of `library` against its records. Reads every stored
// file whose size equals that of an unreferenced file (to compare contents), changes
// nothing. Throws when the root cannot be listed; an item that cannot be examined is
// reported as unreferenced.
Report check(const Library& library);

// Repairs what check() finds, in this order: a record's missing stored file that a
// staging folder holds under the record's file name is moved back into place (the
// operation that moved it out never saved its records); a
// temporary whose every file is a copy of a referenced file (or one of the store's
// own transient files) is removed, and so is an add's staging folder
// (library_layout::kAddingStagingPrefix: part of an outside file at most); any other
// temporary is handed to `trash` whole;
// duplicates are removed after their bytes are compared once more; unreferenced
// items are handed to `trash`; empty folders are removed. Nothing is deleted that is
// not an exact copy of a kept file, except the atomic writers' unfinished temporary
// files, interrupted adds' partial copies and the record list of a system-trash folder. A
// step that fails is left for the next run and does not stop the others; it is listed in
// `failures`, and the report after the repair shows what remains. A staged file is taken
// back only along real folders: the staging folder and the file are examined without
// following links, and a link in their place is never entered (such a record stays
// missing its file).
// `trashedStaging`, when given, names the folders "Stowpad-" + UUID that the system
// trash took from this library's root (a system trash interrupted after the trash
// took its folder, before library.json was saved): files of records that miss them
// are put back from there too. The folders above each of them are the trash's own,
// which the function vouches for: real folders of the user's.
using TrashedStaging = std::function<std::vector<std::string>(const std::string& root)>;
Repair repair(Library& library, const Library::SystemTrash& trash, const TrashedStaging& trashedStaging = {});

}  // namespace stowpad::LibraryCheck
