// The backup manifest through restore: decoding "Stowpad-backup.json", the check of
// "Stowpad-backup.sha256" against it, the versions, the checksums of the copies and
// the link entries, exactly as `backup restore` runs them, over one fixed backup
// folder whose manifest and checksum file each input replaces.
//
// Input: the manifest's bytes. The checksum file then holds their correct digest, so
// that mutations reach everything after the checksum check. An input that starts
// with "#" gives the checksum file's text itself on its first line (without the line
// feed) and the manifest after it.
//
// Properties: any input may be refused with an Error and nothing else; a refused
// restore leaves no destination and no staging folder; a restore writes nothing
// outside its destination; what decodes survives a round trip; a restored library
// opens with the manifest's records (their stored paths set anew), holds exactly the
// links the manifest lists, and succeeded only with the exact checksum and a version
// that matches the presence of links.
#include <cstdint>
#include <set>
#include <string>
#include <string_view>

#include "core/backup/backup_manifest.hpp"
#include "core/backup/backup_steps.hpp"
#include "fuzz_support.hpp"
#include "stowpad/backup/material_backup.hpp"
#include "stowpad/platform/error.hpp"
#include "stowpad/platform/file_system.hpp"
#include "stowpad/store/library.hpp"

namespace {

using namespace stowpad;

// The backup folder's "Files", the same in every run: the seeds' checksums are theirs.
//   note.txt            "a note\n"
//   photo.png           "PNG bytes"
//   bundle/a.txt        "alpha"
//   bundle/.hidden      "hidden"
//   bundle/sub/b.txt    "beta"
//   empty/              (a folder with nothing in it)
void writeFiles(const std::string& files) {
  fs::createDirectories(files + "/bundle/sub");
  fs::createDirectories(files + "/empty");
  fs::writeFileExclusive(files + "/note.txt", "a note\n", fs::Durability::deferred);
  fs::writeFileExclusive(files + "/photo.png", "PNG bytes", fs::Durability::deferred);
  fs::writeFileExclusive(files + "/bundle/a.txt", "alpha", fs::Durability::deferred);
  fs::writeFileExclusive(files + "/bundle/.hidden", "hidden", fs::Durability::deferred);
  fs::writeFileExclusive(files + "/bundle/sub/b.txt", "beta", fs::Durability::deferred);
}

const std::string& backupFolder() {
  static const std::string folder = [] {
    const std::string path = fuzzing::scratchFolder() + "/backup";
    writeFiles(path + "/" + std::string(MaterialBackup::kFilesFolderName));
    return path;
  }();
  return folder;
}

// Replaces a file of the backup folder with plain writes: the restore reads it back
// at once, and nothing else reads it.
void replace(const std::string& path, std::string_view bytes) {
  if (fs::entryFacts(path)) fs::removeItem(path);
  fs::writeFileExclusive(path, bytes, fs::Durability::deferred);
}

// Every entry below the scratch folder (the backup folder and, during a restore, its
// destination) with its kind and, unless a folder, its size: a restore must change
// nothing outside its destination.
std::set<std::string> scratchEntries() {
  std::set<std::string> entries;
  fs::walkTree(
      fuzzing::scratchFolder(),
      [&](const fs::TreeEntry& entry) {
        entries.insert(std::string(entry.relativePath) + '\0' + std::to_string(static_cast<int>(entry.kind)) + '\0' +
                       std::to_string(entry.kind == fs::EntryKind::directory ? 0 : entry.facts.st_size));
      },
      fs::OtherEntries::report);
  return entries;
}

std::size_t linksBelow(const std::string& root) {
  std::size_t links = 0;
  fs::walkTree(root, [&](const fs::TreeEntry& entry) { links += entry.kind == fs::EntryKind::link ? 1 : 0; });
  return links;
}

void checkRoundTrip(std::string_view manifestText) {
  MaterialBackup::Manifest decoded;
  try {
    decoded = MaterialBackup::decodeManifest(manifestText);
  } catch (const Error&) {
    return;
  }
  const MaterialBackup::Manifest again = MaterialBackup::decodeManifest(MaterialBackup::encodeManifest(decoded));
  fuzzing::require(again.version == decoded.version && again.captures == decoded.captures &&
                       again.checksums == decoded.checksums && again.links == decoded.links,
                   "a decoded manifest survives a round trip");
}

// What a successful restore must have produced at `destination`.
void checkRestored(const std::string& destination, std::string_view sum, std::string_view manifestText) {
  fuzzing::require(sum == MaterialBackup::Hasher().digestBytes(manifestText),
                   "a restore succeeds only with the manifest's exact checksum");
  const MaterialBackup::Manifest manifest = MaterialBackup::decodeManifest(manifestText);
  fuzzing::require((manifest.version == 1 && !manifest.links) || (manifest.version == 2 && manifest.links),
                   "a restore succeeds only with version 1 without links or 2 with links");
  const Library library(destination, Library::Opening::existingWithFiles);
  std::vector<Capture> expected = manifest.captures;
  std::vector<Capture> restored = library.items();
  for (Capture& capture : expected) capture.storagePath.reset();
  for (Capture& capture : restored) capture.storagePath.reset();
  fuzzing::require(restored == expected, "a restored library holds the manifest's records in order");
  fuzzing::require(linksBelow(destination) == (manifest.links ? manifest.links->size() : 0),
                   "a restored library holds exactly the links of the manifest");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view input(reinterpret_cast<const char*>(data), size);
  const std::string& backup = backupFolder();
  std::string sum;
  if (input.starts_with('#')) {
    const std::size_t end = input.find('\n');
    sum = input.substr(1, end == std::string_view::npos ? std::string_view::npos : end - 1);
    input.remove_prefix(end == std::string_view::npos ? input.size() : end + 1);
  } else {
    sum = MaterialBackup::Hasher().digestBytes(input);
  }
  checkRoundTrip(input);
  replace(backup + "/" + std::string(MaterialBackup::kManifestFileName), input);
  replace(backup + "/" + std::string(MaterialBackup::kChecksumFileName), sum);

  const std::set<std::string> before = scratchEntries();
  const std::string destination = fuzzing::scratchFolder() + "/restored";
  bool restored = false;
  try {
    MaterialBackup::restore(backup, destination);
    restored = true;
  } catch (const Error&) {
  }
  if (restored) {
    checkRestored(destination, sum, input);
    fs::removeItem(destination);
  } else {
    fuzzing::require(!fs::entryFacts(destination), "a refused restore leaves no destination");
  }
  fuzzing::require(scratchEntries() == before, "a restore leaves no staging folder and writes nothing beside it");
  return 0;
}
