// Library trash: the trashed flag, moving materials to the system trash, and
// permanent deletion. Files move only through StagedMoves into a StagingFolder, so a
// failure at any step puts records and files back.
#include <exception>
#include <utility>

#include "core/store/writing/library_change.hpp"
#include "core/store/writing/material_selection.hpp"
#include "stowpad/platform/error.hpp"
#include "stowpad/platform/file_system.hpp"
#include "stowpad/platform/staged_moves.hpp"
#include "stowpad/platform/staging_folder.hpp"
#include "stowpad/store/library.hpp"
#include "stowpad/store/library_path.hpp"

namespace stowpad {

namespace {

constexpr std::string_view kTwinNamePrefix = "Capture-";

// The first selected record with `file`.
const Capture& firstWithFile(const std::vector<Capture>& selected, const std::string& file) {
  for (const Capture& capture : selected) {
    if (capture.file == file) return capture;
  }
  throw Error::file(FileErrorKind::readNoSuchFile, file);  // unreachable: `file` came from `selected`
}

// Whether the twin (which exists) holds what the stored item holds; a twin that
// cannot be read is not known to be the same and stays.
bool holdsSameContent(const std::string& twin, const std::string& stored) {
  try {
    return fs::sameContent(twin, stored);
  } catch (const Error&) {
    return false;
  }
}

}  // namespace

void Library::setTrashed(bool flag, const std::set<Uuid>& ids) {
  changeAndSave([&](LibraryChange& change) {
    for (std::size_t i = 0; i < items_.size(); ++i) {
      if (ids.count(items_[i].id) != 0) change.record(i).trashed = flag;
    }
  });
}

std::size_t Library::moveToSystemTrash(const std::set<Uuid>& ids, const SystemTrash& trash, const ItemDone& moved) {
  MaterialSelection selection(*this, ids, MaterialSelection::Locate::yes);
  if (selection.selected.empty()) return 0;
  LibraryChange change(items_);
  fs::StagingFolder& staging = change.staging(root_, library_layout::kSystemTrashFolderPrefix);
  fs::StagedMoves& moves = change.moves();
  try {
    fs::writeFileExclusive(fs::join(staging.path(), library_layout::kMaterialsFileName),
                           encodeCaptures(selection.selected));
    for (const std::string& file : selection.filesToMove(*this)) {
      const std::string& location = selection.locations.at(file);
      const auto facts = fs::entryFacts(location);
      if (!facts) continue;
      const Capture& owner = firstWithFile(selection.selected, file);
      if (owner.name.starts_with(kTwinNamePrefix) && owner.name.find('/') == std::string::npos &&
          !selection.remainingNamed(*this, owner.name)) {
        // A twin path that cannot be resolved safely ends the whole operation.
        const std::string twin =
            LibraryPath::child(std::string(library_layout::kRecordingsFolderName) + "/" + owner.name, root_);
        if (fs::entryFacts(twin) && holdsSameContent(twin, location)) {
          moves.move(twin, fs::join(staging.path(), std::string(library_layout::kRecordingTwinPrefix) + file));
        }
      }
      moves.move(location, fs::join(staging.path(), file));
      if (moved) moved(static_cast<std::uint64_t>(facts->st_size));
    }
    const std::string trashed = trash(staging.path());
    moves.relocate(staging.path(), trashed);
    staging.relocated(trashed);
    change.remove(selection.selectedIndexes);
    save();
  } catch (...) {
    const std::vector<Error> failures = change.undo(fs::StagedMoves::OnFailure::continueWithOthers);
    if (failures.empty()) throw;  // the staging folder removes itself
    staging.keep();
    throw Error::application(ApplicationErrorCode::trashIncomplete,
                             "Trash could not finish. Recoverable files remain at " + staging.path() + ". " +
                                 failures.back().description());
  }
  change.commit();
  staging.keep();  // it belongs to the system trash now
  return selection.selected.size();
}

std::size_t Library::deletePermanently(const std::set<Uuid>& ids) {
  MaterialSelection selection(*this, ids, MaterialSelection::Locate::yes);
  if (selection.selected.empty()) return 0;
  LibraryChange change(items_);
  fs::StagingFolder& staging = change.staging(root_, library_layout::kDeletingFolderPrefix);
  try {
    for (const std::string& file : selection.filesToMove(*this)) {
      const std::string& location = selection.locations.at(file);
      if (fs::entryFacts(location)) change.moves().move(location, fs::join(staging.path(), file));
    }
    change.remove(selection.selectedIndexes);
    save();
  } catch (...) {
    const std::vector<Error> failures = change.undo(fs::StagedMoves::OnFailure::stopAtFirst);
    if (!failures.empty()) {
      staging.keep();
      throw failures.front();
    }
    try {
      staging.remove();
    } catch (...) {
      staging.keep();
      throw;
    }
    throw;
  }
  change.commit();
  try {
    staging.remove();
  } catch (...) {
    staging.keep();  // the records are gone; what was moved stays recoverable here
    throw;
  }
  return selection.selected.size();
}

}  // namespace stowpad
