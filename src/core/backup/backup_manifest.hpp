// Manifest: the content of "Stowpad-backup.json": the format version, the exported
// records, a checksum of every file and folder below "Files" and, in version 2, the
// links those folders held. Plain value; encoding and decoding are thread-safe.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/backup/backup_steps.hpp"
#include "stowpad/model/capture.hpp"

namespace stowpad::MaterialBackup {

struct Manifest {
  // 1 without links, 2 with them.
  std::int64_t version = 1;
  std::vector<Capture> captures;
  ChecksumMap checksums;
  // Present exactly in version 2.
  std::optional<LinkMap> links;
};

// Compact JSON with the members in the order "version", "captures", "checksums",
// "links" (only when present), "/" escaped. Throws a JSON error (non-finite date,
// text that is not UTF-8); nothing is returned then.
std::string encodeManifest(const Manifest& manifest);

// Reads a manifest strictly: the members above with their JSON types ("links" may be
// missing or null), unknown members ignored. A missing required member, a wrong
// type, a repeated member or map key, or trailing text throws a JSON error. The
// version is not checked here.
Manifest decodeManifest(std::string_view text);

}  // namespace stowpad::MaterialBackup
