// MaterialBackup::restore: verifies the manifest against its checksum, copies and
// verifies every stored item into a new library in a staging folder, recreates the
// recorded links, saves the library in the named-box layout and moves it into place.
#include <map>
#include <set>

#include "core/backup/backup_manifest.hpp"
#include "core/backup/backup_steps.hpp"
#include "core/store/named_boxes/box_paths.hpp"
#include "core/store/named_boxes/file_groups.hpp"
#include "stowpad/platform/error.hpp"
#include "stowpad/platform/file_system.hpp"
#include "stowpad/platform/safe_path.hpp"
#include "stowpad/store/library.hpp"
#include "stowpad/store/library_path.hpp"
#include "stowpad/time/calendar.hpp"

namespace stowpad::MaterialBackup {

namespace {

// A checksum file is 64 hexadecimal digits; one byte more is enough to refuse it.
constexpr std::size_t kChecksumReadLimit = 65;

[[noreturn]] void corrupt(std::string_view what) { throw Error::file(FileErrorKind::readCorruptFile, what); }

// The manifest, read once: its checksum is computed over the very bytes decoded.
Manifest readVerifiedManifest(const std::string& backup) {
  const std::string manifestFile = LibraryPath::child(kManifestFileName, backup);
  const std::string sumFile = LibraryPath::child(kChecksumFileName, backup);
  const std::string sum = fs::readFilePrefix(sumFile, kChecksumReadLimit);
  const fs::FileBuffer bytes = fs::readFile(manifestFile, kMaxManifestSize);
  // Exact comparison: no trimming of white space or line ends, no case folding.
  if (sum != Hasher().digestBytes(bytes.view())) corrupt(sumFile);
  Manifest manifest = decodeManifest(bytes.view());
  const bool consistent = (manifest.version == 1 && !manifest.links) || (manifest.version == 2 && manifest.links);
  if (!consistent) corrupt(manifestFile);
  std::set<Uuid> ids;
  for (const Capture& capture : manifest.captures) {
    if (!ids.insert(capture.id).second) corrupt(manifestFile);
  }
  return manifest;
}

// The distinct `file` names, in the order they first appear.
std::vector<std::string> distinctFiles(const std::vector<Capture>& captures) {
  std::vector<std::string> names;
  std::set<std::string> seen;
  for (const Capture& capture : captures) {
    if (seen.insert(capture.file).second) names.push_back(capture.file);
  }
  return names;
}

Progress plannedWork(const std::vector<std::string>& names, const std::string& backup) {
  Progress totals;
  for (const std::string& name : names) {
    try {
      const Progress item = measure(LibraryPath::child(std::string(kFilesFolderName) + "/" + name, backup));
      totals.totalFiles += item.totalFiles;
      totals.totalBytes += item.totalBytes;
    } catch (const Error&) {
    }
  }
  return totals;
}

// A links entry may only add a link inside a restored folder, next to the entries the
// checksums declare, with a target that can be stored verbatim.
void checkLinkEntry(const std::string& path, const std::string& target, const std::set<std::string>& files,
                    const ChecksumMap& checksums) {
  std::vector<std::string_view> parts;
  std::string_view rest = path;
  for (std::size_t slash; (slash = rest.find('/')) != std::string_view::npos; rest.remove_prefix(slash + 1)) {
    parts.push_back(rest.substr(0, slash));
  }
  parts.push_back(rest);
  if (parts.size() < 2 || !files.contains(std::string(parts.front()))) corrupt(path);
  for (const std::string_view part : parts) {
    if (!safe_path::isComponent(part)) corrupt(path);
  }
  if (target.empty() || target.find('\0') != std::string::npos) corrupt(path);
  if (checksums.contains(path)) corrupt(path);
  const auto parent = checksums.find(path.substr(0, path.size() - parts.back().size() - 1));
  if (parent == checksums.end() || parent->second != kDirectoryChecksum) corrupt(path);
}

// Moves each verified copy from "Originals" to the place the named-box save gives it
// and records that place, so that the save finds every file where it belongs and only
// writes library.json: the save would otherwise copy every file a second time (a 1 GiB
// restore took 1.6 times as long as cp -r + sha256sum, and 0.6 times with this). The
// save checks every place again; a copy that cannot be moved stays in "Originals" with
// no storagePath, and the save then places it itself.
void placeInBoxes(const std::string& staging, std::vector<Capture>& captures) {
  const Calendar calendar = Calendar::current();
  // The groups and places of the named-box save itself.
  const FileGroups groups(captures);
  box_paths::FolderNames folders(calendar);
  std::string target;
  for (std::size_t group = 0; group < groups.count(); ++group) {
    const std::uint32_t first = groups.first(group);
    try {
      box_paths::assignBoxPath(captures[groups.representative(group, captures)], folders, target);
      const std::string location = LibraryPath::child(target, staging);
      fs::createDirectories(std::string(fs::parentPath(location)));
      fs::renameNoReplace(LibraryPath::child(std::string(library_layout::kOriginalsFolderName) + "/" +
                                                 captures[first].file, staging),
                          location);
      for (std::uint32_t i = first; i != FileGroups::kEnd; i = groups.next(i)) captures[i].storagePath = target;
    } catch (const Error&) {
    }
  }
}

void restoreInto(const std::string& staging, const std::string& backup, const Manifest& manifest,
                 const ProgressReport& progress, Summary& summary) {
  Library library(staging, Library::Opening::create);
  const std::string originals = fs::join(staging, library_layout::kOriginalsFolderName);
  const std::vector<std::string> names = distinctFiles(manifest.captures);
  Hasher hasher(progress, progress ? plannedWork(names, backup) : Progress{});
  ChecksumMap checksums;
  LinkMap links;
  for (const std::string& name : names) {
    component(name);
    const std::string source = LibraryPath::child(std::string(kFilesFolderName) + "/" + name, backup);
    const std::string copy = fs::join(originals, name);
    copyItem(source, copy);
    inventory(copy, name, checksums, links, LinkHandling::reject, hasher);
  }
  // Every copied file and folder is verified, and no undeclared entry is tolerated.
  if (checksums != manifest.checksums) corrupt(fs::join(backup, kFilesFolderName));

  const std::set<std::string> files(names.begin(), names.end());
  for (const auto& [path, target] : manifest.links.value_or(LinkMap{})) {
    checkLinkEntry(path, target, files, manifest.checksums);
    fs::createLink(target, LibraryPath::child(std::string(library_layout::kOriginalsFolderName) + "/" + path, staging));
  }

  // Every restored file lives at "Originals/" + `file` until it is placed in its box.
  std::vector<Capture> captures = manifest.captures;
  for (Capture& capture : captures) capture.storagePath.reset();
  placeInBoxes(staging, captures);
  library.replaceItems(std::move(captures));
  library.enableNamedBoxes();
  // The named-box layout keeps no "Originals" once every file has its box; the save
  // removes the folder only when it moves the last file out itself.
  if (fs::entryFacts(originals) && fs::listDirectory(originals).empty()) fs::removeEmptyDirectory(originals);

  summary.captures = manifest.captures.size();
  summary.files = hasher.progress().files;
  summary.bytes = hasher.progress().bytes;
}

}  // namespace

Summary restore(const std::string& from, const std::string& to, const ProgressReport& progress,
                const LeftoverFound& leftovers) {
  const Manifest manifest = readVerifiedManifest(from);
  Summary summary;
  const auto operation = [&](const std::string& staging) { restoreInto(staging, from, manifest, progress, summary); };
  stage(to, from, operation, leftovers);
  return summary;
}

}  // namespace stowpad::MaterialBackup
