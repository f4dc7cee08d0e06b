// MaterialBackup: self-checking backup folders of a set of materials. A backup holds
// one copy of every distinct stored file (or folder) the materials name under
// "Files", a manifest with the records, a SHA-256 checksum of every file and a marker
// of every folder, the symbolic links those folders held (as data), and the checksum
// of the manifest itself. Export and restore build their result in a hidden staging
// folder next to the destination and move it into place only when everything
// succeeded, so a failure leaves nothing behind and nothing is ever overwritten.
// Namespace of free functions without state; safe to call from several threads as
// long as they work on different folders (and no fault hook is installed).
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "stowpad/model/capture.hpp"
#include "stowpad/platform/staging_folder.hpp"

namespace stowpad::MaterialBackup {

inline constexpr std::string_view kFilesFolderName = "Files";
inline constexpr std::string_view kManifestFileName = "Stowpad-backup.json";
inline constexpr std::string_view kChecksumFileName = "Stowpad-backup.sha256";
inline constexpr std::string_view kStagingPrefix = ".Stowpad-";
// The checksum value of a folder.
inline constexpr std::string_view kDirectoryChecksum = "directory";
// Files are hashed in reads of this many bytes.
inline constexpr std::size_t kChunkSize = 1'048'576;
// A manifest larger than this is refused rather than read.
inline constexpr std::uint64_t kMaxManifestSize = 2ULL << 30;

// How far an export or restore has come: regular files (and their bytes) verified so
// far, of the totals counted before copying.
struct Progress {
  std::uint64_t files = 0;
  std::uint64_t bytes = 0;
  std::uint64_t totalFiles = 0;
  std::uint64_t totalBytes = 0;
};
// Called as files are hashed (at most once per chunk), on the calling thread.
using ProgressReport = std::function<void(const Progress&)>;

// Told of each staging folder (".Stowpad-" + UUID) that an interrupted export or
// restore left beside the destination, once it was removed (or failed to be). One
// that a running export or restore holds is never taken.
using LeftoverFound = fs::StagingFolder::StaleFound;

// What an export wrote or a restore produced.
struct Summary {
  std::size_t captures = 0;    // records in the manifest
  std::uint64_t files = 0;     // regular files copied
  std::uint64_t bytes = 0;     // their total size
};

// Writes a backup of `items` (records of the library at `root`, in this order) into
// the new folder `to`. Each distinct `file` name is copied once from the record's
// stored location; links inside copied folders are recorded in the manifest and
// left out of the copy. Throws, leaving nothing at `to` and no staging folder:
//   file error 516 when `to` exists or lies inside `root` (also through links or
//   another mount of the same folder); 259 for a `file` that is not one name, two
//   records with one `file` but different content, a duplicate id, a link as the
//   stored item itself or a FIFO, socket or device inside it; otherwise the error of
//   the failed path check (514), copy, read or write.
// Stale staging folders beside `to` are removed first (see LeftoverFound).
Summary exportBackup(const std::vector<Capture>& items, const std::string& root, const std::string& to,
                     const ProgressReport& progress = {}, const LeftoverFound& leftovers = {});

// Restores the backup folder `from` into a new library at `to` (which must not
// exist), in the named-box layout. The manifest's checksum, the manifest, every
// copied file and folder and every link entry are verified before the library
// becomes visible. Throws, leaving nothing at `to` and no staging folder:
//   259 for any integrity or naming violation (checksum file not exactly the
//   manifest's digest, version other than 1 without links or 2 with links,
//   duplicate ids, copies that differ from the checksums or hold undeclared entries,
//   links or special files inside the copies, invalid link entries); 516 when `to`
//   exists or lies inside `from`; a JSON error for a manifest that does not decode;
//   otherwise the underlying file error.
// Stale staging folders beside `to` are removed first (see LeftoverFound). Keeping
// `to` out of the library in use is the caller's part (Library::requireDestinationOutside).
Summary restore(const std::string& from, const std::string& to, const ProgressReport& progress = {},
                const LeftoverFound& leftovers = {});

// The total size in bytes of the regular files below `folder` (all depths, hidden
// entries included, links not followed). Throws file error 256 when `folder` cannot
// be enumerated (missing, not a folder, or a link), else the first error of the walk.
std::int64_t byteCount(const std::string& folder);

}  // namespace stowpad::MaterialBackup
