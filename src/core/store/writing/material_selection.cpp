// MaterialSelection: selected and remaining records, and the stored files that may leave.
#include "core/store/writing/material_selection.hpp"

#include <sys/stat.h>

#include <utility>

#include "stowpad/platform/file_system.hpp"
#include "stowpad/store/library.hpp"

namespace stowpad {

MaterialSelection::MaterialSelection(const Library& library, const std::set<Uuid>& ids, Locate locate) {
  const std::vector<Capture>& items = library.items();
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (ids.count(items[i].id) == 0) continue;
    selected.push_back(items[i]);
    selectedIndexes.push_back(i);
  }
  // Without locations, filesToMove has nothing to go through and returns an empty list.
  if (locate == Locate::no) return;
  for (const Capture& capture : selected) locations[capture.file] = library.checkedOwnedURL(capture);
}

// Steps through the library and the ascending selectedIndexes together: with five records and
// indexes 1 and 3, `each` sees 0, 2 and 4. Positions are compared, not ids, so the library's
// records must keep their places after construction.
template <typename Each>
void MaterialSelection::forEachRemaining(const Library& library, Each&& each) const {
  const std::vector<Capture>& items = library.items();
  std::size_t next = 0;  // into selectedIndexes
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (next < selectedIndexes.size() && selectedIndexes[next] == i) {
      ++next;
      continue;
    }
    each(items[i]);
  }
}

bool MaterialSelection::remainingNamed(const Library& library, const std::string& name) const {
  bool found = false;
  forEachRemaining(library, [&](const Capture& capture) { found = found || capture.name == name; });
  return found;
}

std::vector<std::string> MaterialSelection::filesToMove(const Library& library) const {
  std::set<std::string> remainingFiles;
  std::set<std::string> remainingPaths;
  std::set<std::pair<std::uint64_t, std::uint64_t>> remainingIdentities;
  forEachRemaining(library, [&](const Capture& capture) {
    // Noted before the path is resolved, so a name still in use is held back even when that fails.
    remainingFiles.insert(capture.file);
    // A remaining record whose path cannot be resolved safely reaches no file.
    try {
      const std::string path = library.checkedOwnedURL(capture);
      remainingPaths.insert(path);
      if (const auto facts = fs::entryFacts(path)) remainingIdentities.emplace(facts->st_dev, facts->st_ino);
    } catch (const std::exception&) {
    }
  });
  std::vector<std::string> files;
  for (const auto& [file, location] : locations) {  // std::map: ascending order
    if (remainingFiles.count(file) != 0 || remainingPaths.count(location) != 0) continue;
    // An item that is missing or cannot be examined has no identity to compare and stays in the
    // result.
    std::optional<struct stat> facts;
    try {
      facts = fs::entryFacts(location);
    } catch (const std::exception&) {
    }
    // Catches two names for one item: if the selected a.txt and a remaining b.txt are hard links,
    // names and paths differ but device and inode agree, so a.txt is left out.
    if (facts && remainingIdentities.count({facts->st_dev, facts->st_ino}) != 0) continue;
    files.push_back(file);
  }
  return files;
}

}  // namespace stowpad
