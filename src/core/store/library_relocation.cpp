// Library relocation: a verified copy of the whole library folder at a new place.
#include "stowpad/platform/error.hpp"
#include "stowpad/platform/file_system.hpp"
#include "stowpad/platform/staging_folder.hpp"
#include "stowpad/store/library.hpp"

namespace stowpad {

namespace {

constexpr std::string_view kDestinationInsideLibraryMessage = "Choose a different folder outside the current library.";
constexpr std::string_view kExistsMessage = "Destination already exists. Choose a new library folder.";
constexpr std::string_view kIncompleteMessage = "Copied library is incomplete.";

bool isBelowOrSame(const std::string& path, const std::string& root) {
  return path == root || root == "/" ||
         (path.size() > root.size() && path.compare(0, root.size(), root) == 0 && path[root.size()] == '/');
}

// Where the copy would land: the destination standardized, its folder with links resolved.
struct Destination {
  std::string standardized;
  std::string resolvedParent;
  std::string resolved;
};

Destination normalize(const std::string& to) {
  Destination destination;
  destination.standardized = fs::absolutePath(to);
  destination.resolvedParent = fs::resolveLinks(std::string(fs::parentPath(destination.standardized)));
  destination.resolved = fs::join(destination.resolvedParent, fs::lastComponent(destination.standardized));
  return destination;
}

// Copies every entry of `root` into the (empty) staging folder.
void copyEntries(const std::string& root, const std::string& staging, const Library::ItemDone& copied) {
  for (const std::string& name : fs::listDirectory(root)) {
    fs::copyTree(fs::join(root, name), fs::join(staging, name), fs::TopLink::refuse, copied);
  }
}

// The copy holds the same records, and each record's stored item has the same content.
void requireSameLibrary(const Library& original, const Library& copy) {
  if (copy.items() != original.items()) throw Error::application(ApplicationErrorCode::copyIncomplete, std::string(kIncompleteMessage));
  for (const Capture& capture : copy.items()) {
    const std::string before = original.checkedOwnedURL(capture);
    const std::string after = copy.checkedOwnedURL(capture);
    bool same = false;
    try {
      same = fs::sameContent(before, after);
    } catch (const Error& error) {
      if (!error.is(FileErrorKind::readNoSuchFile)) throw;
    }
    if (!same) throw Error::application(ApplicationErrorCode::copyIncomplete, std::string(kIncompleteMessage));
  }
}

}  // namespace

void Library::requireDestinationOutside(const std::string& destination, const std::string& root) {
  if (fs::isInside(destination, root)) {
    throw Error::application(ApplicationErrorCode::destinationInsideLibrary, std::string(kDestinationInsideLibraryMessage));
  }
}

Library Library::copyLibrary(const std::string& to, const ItemDone& copied, const LeftoverFound& leftovers) const {
  const Destination destination = normalize(to);
  const std::string currentRoot = fs::resolveLinks(fs::absolutePath(root_));
  // By path, and by device and inode of the destination's existing folders, so that a
  // bind mount or another spelling of the root is caught too.
  if (isBelowOrSame(destination.resolved, currentRoot)) {
    throw Error::application(ApplicationErrorCode::destinationInsideLibrary, std::string(kDestinationInsideLibraryMessage));
  }
  requireDestinationOutside(destination.standardized, currentRoot);
  requireDestinationOutside(destination.resolved, currentRoot);
  if (fs::entryFacts(destination.standardized)) {
    throw Error::application(ApplicationErrorCode::destinationExists, std::string(kExistsMessage));
  }
  fs::createDirectories(destination.resolvedParent);
  fs::StagingFolder::removeStale(destination.resolvedParent, library_layout::kMigrationFolderPrefix, leftovers);
  fs::StagingFolder staging(destination.resolvedParent, library_layout::kMigrationFolderPrefix);
  copyEntries(currentRoot, staging.path(), copied);
  {
    const Library copy(staging.path());
    requireSameLibrary(*this, copy);
  }
  staging.publish(destination.resolved);
  return Library(destination.standardized);
}

}  // namespace stowpad
