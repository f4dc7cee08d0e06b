// MaterialSelection: selected and remaining records, and the stored files that may leave.
#include "core/store/writing/material_selection.hpp"

#include <sys/stat.h>

#include <utility>

#include "stowpad/platform/file_system.hpp"
#include "stowpad/store/library.hpp"

namespace stowpad {

MaterialSelection::MaterialSelection(const Library& library, const std::set<Uuid>& ids, Locate locate) {
  for (const Capture& capture : library.items()) {
    (ids.count(capture.id) != 0 ? selected : remaining).push_back(capture);
  }
  if (locate == Locate::no) return;
  for (const Capture& capture : selected) locations[capture.file] = library.checkedOwnedURL(capture);
}

std::vector<std::string> MaterialSelection::filesToMove(const Library& library) const {
  std::set<std::string> remainingFiles;
  std::set<std::string> remainingPaths;
  std::set<std::pair<std::uint64_t, std::uint64_t>> remainingIdentities;
  for (const Capture& capture : remaining) {
    remainingFiles.insert(capture.file);
    // A remaining record whose path cannot be resolved safely reaches no file.
    try {
      const std::string path = library.checkedOwnedURL(capture);
      remainingPaths.insert(path);
      if (const auto facts = fs::entryFacts(path)) remainingIdentities.emplace(facts->st_dev, facts->st_ino);
    } catch (const std::exception&) {
    }
  }
  std::vector<std::string> files;
  for (const auto& [file, location] : locations) {  // std::map: ascending order
    if (remainingFiles.count(file) != 0 || remainingPaths.count(location) != 0) continue;
    std::optional<struct stat> facts;
    try {
      facts = fs::entryFacts(location);
    } catch (const std::exception&) {
    }
    if (facts && remainingIdentities.count({facts->st_dev, facts->st_ino}) != 0) continue;
    files.push_back(file);
  }
  return files;
}

}  // namespace stowpad
