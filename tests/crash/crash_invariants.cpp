/*
 * Compares a library before and after an interrupted command, by record id and by content digest
 * rather than by path, so a file may move or be renamed without counting as lost. examine takes
 * the state of the untouched fixture. verify then works on a trial's copy in a fixed order: it
 * judges what the command left, repairs it, reopens the library and looks for losses. The repair
 * changes the trial folder, so the leftovers have to be judged first.
 */
#include "crash_invariants.hpp"

#include <algorithm>

#include "stowpad/platform/content_digest.hpp"
#include "stowpad/platform/file_system.hpp"
#include "stowpad/platform/freedesktop_trash.hpp"
#include "stowpad/store/library.hpp"
#include "stowpad/store/library_check.hpp"

namespace stowpad::crash {

namespace {

// Digests of the regular files below `folder` (nothing when it does not exist), but
// for library.json, which every operation replaces, and the atomic writers'
// temporary files, which hold no stored content.
void collectDigests(const std::string& folder, std::set<std::string>& digests) {
  // The trash's files folder may be missing when nothing was trashed in a trial.
  if (!fs::entryFacts(folder)) return;
  fs::walkTree(
      folder,
      [&](const fs::TreeEntry& entry) {
        // The relative path is compared, so only the library.json at the top is skipped, not one
        // inside a stored folder.
        if (entry.kind != fs::EntryKind::file || entry.relativePath == library_layout::kLibraryFileName) return;
        const std::string_view name = fs::lastComponent(entry.path);
        if (name.ends_with(".tmp") && LibraryCheck::isTemporaryName(name)) return;
        // Equal files share one entry, so losing one of two identical copies is no loss while the
        // other remains.
        digests.insert(fs::hexDigest(fs::contentDigest(std::string(entry.path))));
      },
      fs::OtherEntries::report);
}

bool startsWithAny(const std::string& name, const std::vector<std::string>& prefixes) {
  return std::any_of(prefixes.begin(), prefixes.end(), [&](const std::string& p) { return name.starts_with(p); });
}

}  // namespace

Before examine(const Fixture& fixture, const Operation& operation) {
  Before before;
  const std::string root = fixture.folder + "/library";
  collectDigests(root, before.digests);
  const Library library(root, Library::Opening::existing);
  for (const Capture& capture : library.items()) {
    before.ids.insert(capture.id);
    const bool removed =
        std::find(operation.removes.begin(), operation.removes.end(), capture.id) != operation.removes.end();
    // Contents bound for the trash are not excused: verify must find them there or in the library.
    if (removed && !operation.trashes) collectDigests(library.checkedOwnedURL(capture), before.removedDigests);
  }
  return before;
}

std::vector<std::string> verify(const std::string& trialFolder, const Operation& operation, const Before& before) {
  std::vector<std::string> broken;
  const std::string root = trialFolder + "/library";
  // Anything thrown, such as by a library that does not open, becomes a broken invariant instead
  // of ending the whole run.
  try {
    Library library(root, Library::Opening::existing);

    // Only the operation's own temporaries, and missing files only where it stages them.
    const LibraryCheck::Report report = LibraryCheck::check(library);
    // For example, a ".Deleting-" folder passes after "delete", which names that prefix, but is
    // reported after "archive".
    for (const auto& item : report.temporaries) {
      const std::string name(fs::lastComponent(item.path));
      if (!name.ends_with(".tmp") && !startsWithAny(name, operation.stagingPrefixes)) {
        broken.push_back("left a temporary it does not name: " + item.path);
      }
    }
    // The dirty fixture starts with a record whose file sits in a staging folder, so a missing
    // file there says nothing about the command.
    if (!operation.stagesFilesBeforeSaving && operation.layout != Layout::dirty) {
      for (const auto& missing : report.missingFiles) broken.push_back("record without its file: " + missing.path);
    }

    // A repair clears everything, and every record's file is then in place.
    const fs::FreedesktopTrash trash(trialFolder + "/data/Trash");
    // Uses the trial's own trash, the one the command saw through XDG_DATA_HOME, both to put items
    // away and to look up what was trashed from a path.
    const LibraryCheck::Repair repair = LibraryCheck::repair(
        library, [&](const std::string& item) { return trash.moveToTrash(item); },
        [&](const std::string& from) { return trash.trashedFrom(from, library_layout::kSystemTrashFolderPrefix); });
    if (!repair.after.clean()) {
      broken.push_back("not clean after the repair: " + std::to_string(repair.after.missingFiles.size()) + " missing, " +
                       std::to_string(repair.after.unreferenced.size()) + " unreferenced, " +
                       std::to_string(repair.after.duplicates.size()) + " duplicates, " +
                       std::to_string(repair.after.temporaries.size()) + " temporaries, " +
                       std::to_string(repair.after.emptyFolders.size()) + " empty folders");
    }
    // Read again from disk, so the record check below sees what was saved and not what `library`
    // holds in memory.
    const Library reopened(root, Library::Opening::existingWithFiles);

    // No content and no record lost.
    std::set<std::string> digests;
    collectDigests(root, digests);
    collectDigests(trialFolder + "/data/Trash/files", digests);
    // Only losses count; digests that are new, such as those of an added file, are ignored.
    for (const std::string& digest : before.digests) {
      if (!digests.contains(digest) && !before.removedDigests.contains(digest)) {
        broken.push_back("lost content " + digest);
      }
    }
    std::set<Uuid> ids;
    for (const Capture& capture : reopened.items()) ids.insert(capture.id);
    for (const Uuid& id : before.ids) {
      const bool removable =
          std::find(operation.removes.begin(), operation.removes.end(), id) != operation.removes.end();
      // A record up for removal may be present or gone, since the kill can come before or after
      // the save.
      if (!ids.contains(id) && !removable) broken.push_back("lost record " + id.string());
    }
  } catch (const std::exception& error) {
    broken.push_back(std::string("failed: ") + error.what());
  }
  return broken;
}

}  // namespace stowpad::crash
