#include "core/store/owned_path_checker.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "core/platform/file_system.hpp"

namespace stowpad {

namespace {

using path_rules::EntryState;

// Below this many lookups in one folder, examining each entry is cheaper than listing.
constexpr std::size_t kListingThreshold = 64;

}  // namespace

OwnedPathChecker::Examined OwnedPathChecker::examine(const std::string& relative) const {
  struct stat facts {};
  const int error = fs::entryFactsErrno(fs::join(root_, relative), facts);
  if (error == ENOENT) return {EntryState::missing, 0};
  if (error != 0) return {EntryState::failed, error};
  if (S_ISLNK(facts.st_mode)) return {EntryState::symbolicLink, 0};
  return {S_ISDIR(facts.st_mode) ? EntryState::presentDirectory : EntryState::present, 0};
}

void OwnedPathChecker::list(std::string_view parent, Folder& folder) const {
  folder.listed = true;
  const std::string path = parent.empty() ? root_ : fs::join(root_, parent);
  const int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return;  // no listing: every entry is examined on its own
  DIR* dir = ::fdopendir(fd);
  if (dir == nullptr) {
    ::close(fd);
    return;
  }
  while (const dirent* entry = ::readdir(dir)) folder.types.emplace(entry->d_name, entry->d_type);
  ::closedir(dir);
}

OwnedPathChecker::Examined OwnedPathChecker::examineLeaf(std::string_view parent, std::string_view name,
                                                         const std::string& relative) {
  Folder& folder = listings_[std::string(parent)];
  if (!folder.listed && ++folder.lookups > kListingThreshold) list(parent, folder);
  if (folder.listed) {
    const auto found = folder.types.find(std::string(name));
    if (found != folder.types.end()) {
      switch (found->second) {
        case DT_LNK: return {EntryState::symbolicLink, 0};
        case DT_DIR: return {EntryState::presentDirectory, 0};
        case DT_UNKNOWN: break;
        default: return {EntryState::present, 0};
      }
    }
  }
  return examine(relative);
}

void OwnedPathChecker::check(std::string_view relativePath) {
  const auto parts = path_rules::components(relativePath);
  std::string relative;
  for (std::size_t i = 0; i < parts.size(); ++i) {
    const std::size_t parentLength = relative.size();
    if (!relative.empty()) relative.push_back('/');
    relative.append(parts[i]);

    Examined examined;
    if (i + 1 == parts.size()) {
      examined = examineLeaf(std::string_view(relative).substr(0, parentLength), parts[i], relative);
    } else {
      auto found = folders_.find(relative);
      if (found == folders_.end()) found = folders_.emplace(relative, examine(relative)).first;
      examined = found->second;
    }
    path_rules::requireAcceptable(examined.state, examined.error, fs::join(root_, relative));
    // Below a missing entry nothing exists either.
    if (examined.state == EntryState::missing) return;
  }
}

}  // namespace stowpad
