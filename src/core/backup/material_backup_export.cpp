// MaterialBackup::exportBackup: copies the materials' stored items into a staging
// folder, records their checksums and links, writes the manifest and its checksum,
// and moves the folder into place.
#include <set>

#include "core/backup/backup_manifest.hpp"
#include "core/backup/backup_steps.hpp"
#include "stowpad/platform/error.hpp"
#include "stowpad/platform/file_system.hpp"
#include "stowpad/store/library.hpp"
#include "stowpad/store/library_path.hpp"

namespace stowpad::MaterialBackup {

namespace {

// The entries of `map` for the item `file`: the key `file` itself (when `withTop`)
// and every key below it.
std::map<std::string, std::string> entriesOf(const std::map<std::string, std::string>& map, const std::string& file,
                                             bool withTop) {
  std::map<std::string, std::string> result;
  const std::string prefix = file + "/";
  if (withTop) {
    if (const auto top = map.find(file); top != map.end()) result.insert(*top);
  }
  // Keys below `file` sort right after prefix: one contiguous range.
  for (auto it = map.lower_bound(prefix); it != map.end() && it->first.starts_with(prefix); ++it) result.insert(*it);
  return result;
}

// A second stored item exported under a `file` name already copied must hold the
// same content (files, folders and links) as the copy.
void requireSameContent(const std::string& source, const std::string& file, const ChecksumMap& checksums,
                        const LinkMap& links) {
  ChecksumMap freshChecksums;
  LinkMap freshLinks;
  Hasher hasher;
  inventory(source, file, freshChecksums, freshLinks, LinkHandling::keep, hasher);
  if (freshChecksums != entriesOf(checksums, file, true) || freshLinks != entriesOf(links, file, false)) {
    throw Error::file(FileErrorKind::readCorruptFile, source);
  }
}

void requireUniqueIds(const std::vector<Capture>& items) {
  std::set<Uuid> ids;
  for (const Capture& capture : items) {
    if (!ids.insert(capture.id).second) throw Error::file(FileErrorKind::readCorruptFile, capture.id.string());
  }
}

// What the progress line counts towards; best effort, as the copy reports the errors.
Progress plannedWork(const std::vector<Capture>& items, const std::string& root) {
  Progress totals;
  std::set<std::string> seen;
  for (const Capture& capture : items) {
    if (!seen.insert(capture.file).second) continue;
    try {
      const Progress item = measure(LibraryPath::child(Library::relativePath(capture), root));
      totals.totalFiles += item.totalFiles;
      totals.totalBytes += item.totalBytes;
    } catch (const Error&) {
    }
  }
  return totals;
}

std::uint64_t fileCount(const ChecksumMap& checksums) {
  std::uint64_t count = 0;
  for (const auto& [key, value] : checksums) count += value != kDirectoryChecksum ? 1 : 0;
  return count;
}

}  // namespace

Summary exportBackup(const std::vector<Capture>& items, const std::string& root, const std::string& to,
                     const ProgressReport& progress, const LeftoverFound& leftovers) {
  Summary summary;
  stage(to, root, [&](const std::string& staging) {
    const std::string files = fs::join(staging, kFilesFolderName);
    fs::createDirectory(files);
    Hasher hasher(progress, progress ? plannedWork(items, root) : Progress{});
    Manifest manifest;
    LinkMap links;
    std::map<std::string, std::string> copied;  // `file` name → the location copied
    for (const Capture& capture : items) {
      component(capture.file);
      const std::string source = LibraryPath::child(Library::relativePath(capture), root);
      if (const auto done = copied.find(capture.file); done != copied.end()) {
        if (done->second != source) requireSameContent(source, capture.file, manifest.checksums, links);
        continue;
      }
      const std::string copy = fs::join(files, capture.file);
      copyItem(source, copy);
      inventory(copy, capture.file, manifest.checksums, links, LinkHandling::detach, hasher);
      copied.emplace(capture.file, source);
    }
    requireUniqueIds(items);
    summary.captures = items.size();
    summary.files = fileCount(manifest.checksums);
    summary.bytes = hasher.progress().bytes;

    manifest.version = links.empty() ? 1 : 2;
    if (!links.empty()) manifest.links = std::move(links);
    manifest.captures = items;
    const std::string manifestFile = fs::join(staging, kManifestFileName);
    fs::writeFileAtomically(manifestFile, encodeManifest(manifest));
    fs::writeFileAtomically(fs::join(staging, kChecksumFileName), Hasher().digest(manifestFile));
  }, leftovers);
  return summary;
}

}  // namespace stowpad::MaterialBackup
