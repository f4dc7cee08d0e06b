// The named-box layout: box folder names, switching a library to the layout, and the
// save that moves stored files into their box folders.
#include <fmt/format.h>

#include <optional>
#include <unordered_map>
#include <unordered_set>

#include "core/store/owned_path_checker.hpp"
#include "stowpad/platform/error.hpp"
#include "stowpad/platform/file_system.hpp"
#include "stowpad/platform/safe_path.hpp"
#include "stowpad/platform/staged_moves.hpp"
#include "stowpad/platform/staging_folder.hpp"
#include "stowpad/store/library.hpp"
#include "stowpad/store/library_path.hpp"
#include "stowpad/text/unicode_text.hpp"

namespace stowpad {

namespace {

constexpr std::size_t kMaxNameBytes = 255;
constexpr std::size_t kIdPrefixLength = 8;
constexpr std::size_t kBatchPrefixLength = 6;

// `name` cut so that it fits in `room` bytes, on character boundaries; "Box" when
// nothing is left. Names already within the room are returned unchanged.
std::string fitName(std::string name, std::size_t room) {
  if (name.size() <= room) return name;
  const std::string cut = text::prefixFittingBytes(name, room);
  const std::string_view trimmed = text::trimWhitespaceAndNewlines(cut);
  if (trimmed.empty() || trimmed == "." || trimmed == "..") return "Box";
  return std::string(trimmed);
}

std::string_view kindLabel(const std::optional<std::string>& kind) {
  if (kind == "daily") return Library::kDailyBoxLabel;
  if (kind == "manual") return Library::kManualBoxLabel;
  return Library::kOtherBoxLabel;
}

// Positions of the records, grouped by stored file name in order of first
// appearance: records that share a stored file move together.
std::vector<std::vector<std::size_t>> groupsBySharedFile(const std::vector<Capture>& items) {
  std::vector<std::vector<std::size_t>> groups;
  std::unordered_map<std::string_view, std::size_t> groupOf;
  groupOf.reserve(items.size());
  for (std::size_t i = 0; i < items.size(); ++i) {
    const auto [found, added] = groupOf.emplace(items[i].file, groups.size());
    if (added) groups.emplace_back();
    groups[found->second].push_back(i);
  }
  return groups;
}

// After library.json names only the new places: removes the old files no record
// uses any more, then the folders that this left empty. Best effort.
void removeStaleFiles(const std::string& root, const std::vector<Capture>& items,
                      const std::unordered_set<std::string>& replaced) {
  std::unordered_set<std::string_view> inUse;
  inUse.reserve(items.size());
  for (const Capture& capture : items) {
    if (capture.storagePath) inUse.insert(*capture.storagePath);
  }
  const std::string resolvedRoot = fs::resolveLinks(fs::absolutePath(root));
  // Folders are looked at once, after all removals: listing a large folder once per
  // file removed from it would cost time quadratic in its size.
  std::unordered_set<std::string> parents;
  for (const std::string& stale : replaced) {
    if (inUse.contains(stale)) continue;
    try {
      const std::string path = LibraryPath::child(stale, root);
      if (fs::entryFacts(path)) fs::removeItem(path);
      parents.emplace(fs::parentPath(path));
    } catch (...) {
    }
  }
  for (const std::string& parent : parents) {
    try {
      if (parent != resolvedRoot && fs::listDirectory(parent).empty()) fs::removeEmptyDirectory(parent);
    } catch (...) {
    }
  }
}

}  // namespace

std::string Library::folder(const Capture& capture) { return folder(capture, Calendar::current()); }

std::string Library::folder(const Capture& capture, const Calendar& calendar) {
  if (!capture.archived || !capture.batch) return std::string(kCurrentBoxFolderName);
  const std::string day = calendar.dayText(capture.collectionDate.value_or(capture.date));
  const std::string number = std::to_string(capture.collectionNumber.value_or(0));
  const std::string batch = capture.batch->string().substr(0, kBatchPrefixLength);
  std::string label = capture.collectionName ? safeComponent(*capture.collectionName)
                                             : std::string(kindLabel(capture.collectionKind));
  // The whole folder name must fit in one file name.
  const std::size_t fixed = day.size() + number.size() + batch.size() + 3;
  label = fitName(std::move(label), kMaxNameBytes - fixed);
  return fmt::format("{}_{}_{}_{}", day, label, number, batch);
}

std::string Library::namedBoxPath(const Capture& capture, const Calendar& calendar) {
  const std::string prefix = capture.id.string().substr(0, kIdPrefixLength);
  const std::string leaf =
      capture.kind == "text" ? std::string("Note.txt") : fitName(safeComponent(capture.name), kMaxNameBytes - prefix.size() - 1);
  return fmt::format("{}/{}_{}", folder(capture, calendar), prefix, leaf);
}

void Library::enableNamedBoxes() {
  if (namedBoxes_) {
    saveNamedBoxes();
    return;
  }
  namedBoxes_ = true;
  try {
    save();
    fs::writeFileAtomically(LibraryPath::child(kBoxLayoutMarkerName, root_), "1");
  } catch (...) {
    namedBoxes_ = false;
    throw;
  }
}

void Library::saveNamedBoxes() { saveNamedBoxes(calendar_ ? *calendar_ : Calendar::current()); }

void Library::saveNamedBoxes(const Calendar& calendar) {
  // The save changes nothing of the records but their storage paths: those are what
  // a failure puts back.
  std::vector<std::optional<std::string>> rememberedPaths;
  rememberedPaths.reserve(items_.size());
  for (const Capture& capture : items_) rememberedPaths.push_back(capture.storagePath);
  std::unordered_set<std::string> replaced;  // relative paths the records no longer need

  // Everything this save creates is made inside one staging folder and then moved
  // into place; a failure moves it back, and the staging folder goes with it.
  fs::StagedMoves moves;
  std::optional<fs::StagingFolder> staging;
  std::size_t serial = 0;
  const auto stagedName = [&] {
    if (!staging) staging.emplace(root_, kMaterialStagingPrefix);
    return fs::join(staging->path(), std::to_string(serial++));
  };

  const std::vector<std::vector<std::size_t>> groups = groupsBySharedFile(items_);

  try {
    OwnedPathChecker checker(fs::resolveLinks(fs::absolutePath(root_)));
    bool copied = false;
    for (const auto& members : groups) {
      std::size_t representative = members.front();
      for (const std::size_t i : members) {
        if (!items_[i].archived) {
          representative = i;
          break;
        }
      }
      const Capture& rep = items_[representative];
      const std::string oldRelative = relativePath(rep);
      const std::string target = namedBoxPath(rep, calendar);
      const auto settle = [&] {
        for (const std::size_t i : members) items_[i].storagePath = target;
      };

      if (oldRelative == target) {
        // Already in place: checked with the rules of checkedOwnedURL, from one
        // listing per folder rather than one examination per component.
        if (!safe_path::isComponent(rep.file)) throw Error::file(FileErrorKind::writeInvalidFileName, rep.file);
        checker.check(target);
        settle();
        continue;
      }

      const std::string current = checkedOwnedURL(rep);
      const std::string targetPath = LibraryPath::child(target, root_);
      if (current == targetPath) {
        settle();
        continue;
      }
      const std::string targetFolder(fs::parentPath(targetPath));
      if (!fs::entryFacts(targetFolder)) {
        const std::string folder = stagedName();
        fs::createDirectories(folder);
        moves.move(folder, targetFolder);
      }
      if (fs::entryFacts(targetPath)) {
        if (fs::sameFile(current, targetPath)) {
          // The target is this very file under another spelling of its name (a
          // case-insensitive file system) or another link to it. Renaming through a
          // temporary name gives it the new spelling; the old path is never stale,
          // since removing it could remove the only copy.
          const std::string respelling = stagedName();
          moves.move(current, respelling);
          moves.move(respelling, fs::entryFacts(targetPath) ? current : targetPath);  // two links: both names stay
          settle();
          continue;
        }
        if (!fs::sameContent(current, targetPath)) throw Error::file(FileErrorKind::writeFileExists, targetPath);
        replaced.insert(oldRelative);
        settle();
        continue;
      }

      const std::string copy = stagedName();
      fs::copyTree(current, copy);
      moves.move(copy, targetPath);
      copied = true;
      replaced.insert(oldRelative);
      settle();
    }
    // The copies must be durable before a library.json that names them can be.
    if (copied) fs::syncFileSystem(root_);
    saveFlat();
  } catch (...) {
    for (std::size_t i = 0; i < items_.size(); ++i) items_[i].storagePath = std::move(rememberedPaths[i]);
    moves.undo();
    throw;
  }
  moves.commit();
  staging.reset();

  removeStaleFiles(root_, items_, replaced);
}

}  // namespace stowpad
