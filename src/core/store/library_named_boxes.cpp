// The named-box layout: box folder names, switching a library to the layout, and the
// save that moves stored files into their box folders.
#include <sys/stat.h>

#include <fmt/format.h>

#include <cerrno>
#include <climits>
#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

#include "core/store/named_boxes/box_paths.hpp"
#include "core/store/named_boxes/file_groups.hpp"
#include "core/store/reading/owned_path_checker.hpp"
#include "core/store/named_boxes/settled_groups.hpp"
#include "core/store/library_internals.hpp"
#include "core/store/writing/library_change.hpp"
#include "stowpad/platform/error.hpp"
#include "stowpad/platform/file_system.hpp"
#include "stowpad/platform/safe_path.hpp"
#include "stowpad/platform/staged_moves.hpp"
#include "stowpad/platform/staging_folder.hpp"
#include "stowpad/store/library.hpp"
#include "stowpad/store/library_path.hpp"

namespace stowpad {

namespace {

using box_paths::kBatchPrefixLength;
using box_paths::kIdPrefixLength;
using box_paths::kMaxNameBytes;

// A record whose stored file is not where its path says: saving a path without its
// file would leave the record pointing at nothing.
Error missingStoredFile(const Capture& capture, std::string_view relativePath) {
  return Error::fileDescribed(FileErrorKind::readNoSuchFile,
               fmt::format("The stored file \"{}\" of the material {} is missing, so the library was not saved.",
                           std::string(relativePath), capture.id.string()));
}

std::string_view kindLabel(const std::optional<std::string>& kind) {
  if (kind == "daily") return library_layout::kDailyBoxLabel;
  if (kind == "manual") return library_layout::kManualBoxLabel;
  return library_layout::kOtherBoxLabel;
}

// Absolute paths below the root, checked with the rules of LibraryPath::child at the
// cost of one examination of the leaf: each folder is checked once per save (a save
// creates folders but never links). A save of 10k moved files otherwise spent more
// time resolving paths than giving files their names.
class CheckedPaths {
 public:
  struct Resolved {
    std::string path;
    std::optional<struct stat> leaf;  // nothing when missing
    bool folderExists = true;
  };

  explicit CheckedPaths(std::string resolvedRoot) : root_(std::move(resolvedRoot)) {}

  const std::string& root() const noexcept { return root_; }

  Resolved resolve(std::string_view relative) {
    if (!safe_path::isRelativePath(relative)) throw Error::file(FileErrorKind::writeInvalidFileName, relative);
    Resolved resolved;
    const std::size_t slash = relative.rfind('/');
    if (slash == std::string_view::npos) {
      resolved.path = fs::join(root_, relative);
    } else {
      const std::string_view folder = relative.substr(0, slash);
      auto found = folders_.find(std::string(folder));
      if (found == folders_.end()) {
        std::string absolute = safe_path::resolveBelowResolved(folder, root_);  // throws for a link on the way
        if (!fs::entryFacts(absolute)) {
          // Missing (below it nothing exists either): looked at again next time.
          resolved.folderExists = false;
          resolved.path = absolute + "/" + std::string(relative.substr(slash + 1));
          return resolved;
        }
        found = folders_.emplace(std::string(folder), std::move(absolute)).first;
      }
      resolved.path = found->second + "/" + std::string(relative.substr(slash + 1));
    }
    const safe_path::Entry entry = safe_path::examine(resolved.path);
    safe_path::requireAcceptable(entry.state, entry.error, resolved.path);
    if (entry.state != safe_path::EntryState::missing) resolved.leaf = entry.facts;
    return resolved;
  }

  // The folder `relative` (of a path resolved before) now exists at `absolute`.
  void created(std::string_view relative, std::string absolute) { folders_.emplace(std::string(relative), std::move(absolute)); }

 private:
  std::string root_;
  std::unordered_map<std::string, std::string> folders_;  // relative -> absolute, checked and present
};

// Links the regular file `current` at `target` through `moves`; false (with nothing
// done) when `current` is not a regular file or its file system refuses the link.
bool linkInto(fs::StagedMoves& moves, const std::string& current, const struct stat& facts, const std::string& target) {
  if (!S_ISREG(facts.st_mode)) return false;
  try {
    moves.link(current, target, &facts);
    return true;
  } catch (const Error& error) {
    const bool unsupported = error.domain() == ErrorDomain::posix &&
                             (error.code() == EXDEV || error.code() == EPERM || error.code() == EMLINK ||
                              error.code() == EOPNOTSUPP || error.code() == ENOSYS);
    if (!unsupported) throw;
    return false;
  }
}

// After library.json names only the new places: removes the old files no record
// uses any more, then the folders that this left empty. Each failure is handed to
// `failed`; none stops the others.
void removeStaleFiles(CheckedPaths& paths, const std::vector<Capture>& items,
                      const std::unordered_set<std::string>& replaced,
                      const std::function<void(const std::exception&)>& failed) {
  std::unordered_set<std::string_view> inUse;
  inUse.reserve(items.size());
  for (const Capture& capture : items) {
    if (capture.storagePath) inUse.insert(*capture.storagePath);
  }
  const std::string& resolvedRoot = paths.root();
  // Folders are looked at once, after all removals: listing a large folder once per
  // file removed from it would cost time quadratic in its size.
  std::unordered_set<std::string> parents;
  for (const std::string& stale : replaced) {
    if (inUse.contains(stale)) continue;
    try {
      const CheckedPaths::Resolved resolved = paths.resolve(stale);
      parents.emplace(fs::parentPath(resolved.path));
      if (resolved.leaf) fs::removeItem(resolved.path, *resolved.leaf);
    } catch (const std::exception& failure) {
      failed(failure);
    }
  }
  for (const std::string& parent : parents) {
    try {
      if (parent != resolvedRoot && fs::listDirectory(parent).empty()) fs::removeEmptyDirectory(parent);
    } catch (const Error& failure) {
      // Gone already (another spelling of a folder removed before) is no failure.
      if (!failure.is(FileErrorKind::readNoSuchFile) && !failure.is(ErrorDomain::posix, ENOENT)) failed(failure);
    } catch (const std::exception& failure) {
      failed(failure);
    }
  }
}

// The placing part of one named-box save: each group of records that share a stored
// file gets the box path of its representative, through `change` (whose moves and
// remembered storage paths a failure undoes). Everything the save creates is made
// inside the change's staging folder and then moved into place.
class BoxPlacement {
 public:
  BoxPlacement(std::vector<Capture>& items, LibraryChange& change, const std::string& root, CheckedPaths& paths,
               OwnedPathChecker& checker)
      : items_(items), change_(change), root_(root), paths_(paths), checker_(checker) {}

  // Gives the group's file the path `target` (and every member that path).
  void place(const FileGroups& groups, std::size_t group, const std::string& target);
  // Makes the new names (and copies) durable, as a library.json naming them must find them.
  void flush() const;
  // Relative paths the records no longer need, once library.json names the new ones.
  const std::unordered_set<std::string>& replaced() const noexcept { return replaced_; }

 private:
  void settle(const FileGroups& groups, std::size_t group, const std::string& target);
  // The target exists already: which of the two names stays, or a refusal when the contents differ.
  void placeOverExisting(const std::string& currentPath, const std::string& targetPath, const std::string& oldRelative);
  std::string stagedName() {
    return fs::join(change_.staging(root_, library_layout::kMaterialStagingPrefix).path(), std::to_string(serial_++));
  }

  std::vector<Capture>& items_;
  LibraryChange& change_;
  const std::string& root_;
  CheckedPaths& paths_;
  OwnedPathChecker& checker_;
  std::size_t serial_ = 0;
  bool copied_ = false;
  std::unordered_set<std::string> replaced_;
  // Folders that received new names (links) or new box folders.
  std::unordered_set<std::string> changedFolders_;
};

void BoxPlacement::settle(const FileGroups& groups, std::size_t group, const std::string& target) {
  for (std::uint32_t i = groups.first(group); i != FileGroups::kEnd; i = groups.next(i)) {
    if (items_[i].storagePath == target) continue;
    change_.storagePath(i) = target;
  }
}

void BoxPlacement::place(const FileGroups& groups, std::size_t group, const std::string& target) {
  const Capture& rep = items_[groups.representative(group, items_)];
  // Checked as checkedOwnedURL checks it. Every path below is recorded only after its
  // file was seen: here, or by the comparison or copy that reads it.
  if (!safe_path::isComponent(rep.file)) throw Error::file(FileErrorKind::writeInvalidFileName, rep.file);
  if (rep.storagePath == target) {
    // Already in place: checked from one listing per folder rather than one
    // examination per component.
    if (!checker_.check(target)) throw missingStoredFile(rep, target);
    settle(groups, group, target);
    return;
  }
  const std::string oldRelative = Library::relativePath(rep);
  const CheckedPaths::Resolved current = paths_.resolve(oldRelative);
  if (!current.leaf) throw missingStoredFile(rep, oldRelative);
  const CheckedPaths::Resolved resolvedTarget = paths_.resolve(target);
  const std::string& targetPath = resolvedTarget.path;
  if (current.path != targetPath) {
    if (!resolvedTarget.folderExists) {
      const std::string targetFolder(fs::parentPath(targetPath));
      const std::string folder = stagedName();
      fs::createDirectories(folder);
      change_.moves().move(folder, targetFolder);
      paths_.created(fs::parentPath(target), targetFolder);
      changedFolders_.insert(std::string(fs::parentPath(targetFolder)));
    }
    if (resolvedTarget.leaf) {
      placeOverExisting(current.path, targetPath, oldRelative);
    } else if (linkInto(change_.moves(), current.path, *current.leaf, targetPath)) {
      // A stored file gets its new name as a hard link: no data moves, and the old
      // name stays until library.json names the new one.
      changedFolders_.insert(std::string(fs::parentPath(targetPath)));
      replaced_.insert(oldRelative);
    } else {
      // Folders, and file systems without hard links, get a copy.
      const std::string copy = stagedName();
      fs::copyTree(current.path, copy);
      change_.moves().move(copy, targetPath);
      copied_ = true;
      replaced_.insert(oldRelative);
    }
  }
  settle(groups, group, target);
}

void BoxPlacement::placeOverExisting(const std::string& currentPath, const std::string& targetPath,
                                     const std::string& oldRelative) {
  if (fs::linksInTwoFolders(currentPath, targetPath)) {
    // Two links to the file (a save was stopped before it removed an old name): the
    // target already holds it, and the old name becomes stale.
    replaced_.insert(oldRelative);
    return;
  }
  if (fs::sameFile(currentPath, targetPath)) {
    // The target is this very file under another spelling of its name (a
    // case-insensitive file system) or another link to it. Renaming through a
    // temporary name gives it the new spelling; the old path is never stale, since
    // removing it could remove the only copy.
    const std::string respelling = stagedName();
    change_.moves().move(currentPath, respelling);
    change_.moves().move(respelling, fs::entryFacts(targetPath) ? currentPath : targetPath);  // two links: both names stay
    return;
  }
  if (!fs::sameContent(currentPath, targetPath)) throw Error::file(FileErrorKind::writeFileExists, targetPath);
  replaced_.insert(oldRelative);
}

void BoxPlacement::flush() const {
  // A link brings no new data: flushing the folders that hold the new names is
  // enough, and far cheaper than flushing the whole file system.
  if (copied_) {
    fs::syncFileSystem(root_);
  } else {
    for (const std::string& folder : changedFolders_) fs::syncFolder(folder);
  }
}

}  // namespace

std::string Library::folder(const Capture& capture) { return folder(capture, Calendar::current()); }

std::string Library::folder(const Capture& capture, const Calendar& calendar) {
  if (!capture.archived || !capture.batch) return std::string(library_layout::kCurrentBoxFolderName);
  const std::string day = calendar.dayText(capture.collectionDate.value_or(capture.date));
  const std::string number = std::to_string(capture.collectionNumber.value_or(0));
  const std::string batch = capture.batch->string().substr(0, kBatchPrefixLength);
  std::string label = capture.collectionName ? library_names::safeComponent(*capture.collectionName)
                                             : std::string(kindLabel(capture.collectionKind));
  // The whole folder name must fit in one file name.
  const std::size_t fixed = day.size() + number.size() + batch.size() + 3;
  label = box_paths::fitName(std::move(label), kMaxNameBytes - fixed);
  return fmt::format("{}_{}_{}_{}", day, label, number, batch);
}

std::string Library::namedBoxPath(const Capture& capture, const Calendar& calendar) {
  const std::string prefix = capture.id.string().substr(0, kIdPrefixLength);
  return fmt::format("{}/{}_{}", folder(capture, calendar), prefix, box_paths::leafName(capture, kMaxNameBytes - prefix.size() - 1));
}

void Library::enableNamedBoxes() {
  if (namedBoxes_) {
    save();
    return;
  }
  namedBoxes_ = true;
  try {
    save();
    fs::writeFileAtomically(LibraryPath::child(library_layout::kBoxLayoutMarkerName, root_), "1");
  } catch (...) {
    namedBoxes_ = false;
    throw;
  }
}

void Library::saveNamedBoxes(const Calendar& calendar) {
  // Records that share a stored file move together, in order of first appearance.
  const FileGroups groups(items_);
  box_paths::FolderNames folders(calendar);
  std::string target;
  CheckedPaths paths(fs::resolveLinks(fs::absolutePath(root_)));
  // The save changes nothing of the records but their storage paths: the paths it
  // replaces are what a failure puts back, with the files it moved.
  LibraryChange change(items_);
  std::unordered_set<std::string> replaced;
  {
    // Most saves move nothing: the groups already in place are found first, and
    // passed over below.
    const SettledGroups settledGroups(items_, groups, calendar, paths.root(), listings_.get());
    OwnedPathChecker checker(paths.root(), listings_.get(), OwnedPathChecker::Presence::told);
    BoxPlacement placement(items_, change, root_, paths, checker);
    for (std::size_t group = 0; group < groups.count(); ++group) {
      if (settledGroups.contains(group)) continue;
      box_paths::assignBoxPath(items_[groups.representative(group, items_)], folders, target);
      placement.place(groups, group, target);
    }
    placement.flush();
    saveFlat();
    replaced = placement.replaced();
  }
  change.commit();
  change.dropStaging();
  if (replaced.empty()) return;

  // The save stands whatever happens in the clean-up; a failure is only told to the handler.
  removeStaleFiles(paths, items_, replaced, [&](const std::exception& failure) {
    if (!cleanupFailed_) return;
    const auto* error = dynamic_cast<const Error*>(&failure);
    try {
      cleanupFailed_(error != nullptr ? *error : Error::application(ApplicationErrorCode::unexpected, failure.what()));
    } catch (...) {
    }
  });
}

}  // namespace stowpad
