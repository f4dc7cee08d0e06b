// The steps export and restore are built from: the name and inside checks, the
// staging step, the SHA-256 digest of a file, the copy of one item and the
// inventory walk that records checksums and links. Private to StowpadCore (and its
// tests). Free functions and one small hasher type; a hasher is used by one thread.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "stowpad/backup/material_backup.hpp"

namespace stowpad::MaterialBackup {

// Relative path (below "Files") → 64 hex digits or "directory"; and → link target.
using ChecksumMap = std::map<std::string, std::string>;
using LinkMap = std::map<std::string, std::string>;

// What the inventory walk does with a symbolic link below its top item.
enum class LinkHandling {
  keep,    // record it, leave it in place
  detach,  // record it, then delete it
  reject,  // refuse it (file error 259)
};

// Throws file error 259 unless `name` is one file-name component: not empty, not "."
// or "..", without "/" or NUL.
void component(std::string_view name);

// Whether `a` is `b` or lies below it, by standardized path with links resolved and
// by the identity (device and inode) of `a`'s existing ancestors.
bool inside(const std::string& a, const std::string& b);

// Runs `operation` on a fresh staging folder (".Stowpad-" + UUID) next to
// `destination` and moves the result to `destination`. Throws file error 516 before
// creating anything when `destination` exists (a dangling link counts) or lies
// inside `source`. Staging folders that no live process holds are removed from
// beside `destination` first and handed to `leftovers`. The staging folder is gone
// afterwards whatever happened.
void stage(const std::string& destination, const std::string& source,
           const std::function<void(const std::string& staging)>& operation, const LeftoverFound& leftovers = {});

// SHA-256 of regular files (digest) and of bytes in memory (digestBytes). Files are
// read in chunks of kChunkSize bytes into one reused buffer, with progress counted
// across every file the hasher reads.
class Hasher {
 public:
  explicit Hasher(ProgressReport progress = {}, Progress totals = {});
  Hasher(const Hasher&) = delete;
  Hasher& operator=(const Hasher&) = delete;
  ~Hasher();

  // The 64 lower-case hexadecimal digits of the file's digest. The file is opened
  // without following a link and without blocking; one that is not a regular file
  // fails with file error 256; open and read errors propagate as they are.
  std::string digest(const std::string& location);
  // The digest of bytes in memory.
  std::string digestBytes(std::string_view bytes);

  const Progress& progress() const noexcept { return done_; }

 private:
  void report();

  std::vector<unsigned char> buffer_;
  ProgressReport report_;
  Progress done_;
  struct Context;
  std::unique_ptr<Context> context_;
};

// Records the item at `location`, known as `name` below "Files", and everything below
// it: folders as "directory", regular files by digest, links (never at the top, where
// they fail with 259) into `links` as `handling` says. FIFOs, sockets and devices fail
// with 259. Folders are walked in name order; the first failure stops the walk.
void inventory(const std::string& location, const std::string& name, ChecksumMap& checksums, LinkMap& links,
               LinkHandling handling, Hasher& hasher);

// Copies the item at `from` to the new entry `to`: folders and files recreated, links
// copied as links (never followed). A FIFO, socket or device fails with 259 before it
// is touched. What was created stays on failure (the staging folder removes it).
void copyItem(const std::string& from, const std::string& to);

// The number and total size of the regular files in the item at `location`; links
// are not followed, special files count nothing.
Progress measure(const std::string& location);

}  // namespace stowpad::MaterialBackup
