// The name and inside checks, the staging step, the item copy and the inventory walk
// of backups. Free functions; each call works on its own folders.
#include "core/backup/backup_steps.hpp"

#include <sys/stat.h>

#include "stowpad/platform/error.hpp"
#include "stowpad/platform/file_system.hpp"
#include "stowpad/platform/safe_path.hpp"
#include "stowpad/platform/staging_folder.hpp"

namespace stowpad::MaterialBackup {

namespace {

[[noreturn]] void corrupt(std::string_view path) { throw Error::file(FileErrorKind::readCorruptFile, path); }

// The walk's name of an entry: the top item's name, then "/" and the names below it.
std::string entryName(const std::string& name, std::string_view relativePath) {
  if (relativePath.empty()) return name;
  std::string result;
  result.reserve(name.size() + 1 + relativePath.size());
  result.append(name).push_back('/');
  result.append(relativePath);
  return result;
}

void recordLink(const fs::TreeEntry& entry, const std::string& name, LinkMap& links, LinkHandling handling) {
  // The exported item itself must be a real file or folder; links below it are data.
  if (handling == LinkHandling::reject || entry.relativePath.empty()) corrupt(entry.path);
  const std::string path(entry.path);
  links[name] = fs::readLink(path);
  if (handling == LinkHandling::detach) fs::removeItem(path);
}

}  // namespace

void component(std::string_view name) {
  // isComponent refuses "", ".", "..", "/" and NUL.
  if (!safe_path::isComponent(name)) corrupt(name);
}

bool inside(const std::string& a, const std::string& b) { return fs::isInside(a, b); }

void stage(const std::string& destination, const std::string& source,
           const std::function<void(const std::string& staging)>& operation, const LeftoverFound& leftovers) {
  const std::string target = fs::absolutePath(destination);
  if (inside(target, source) || fs::entryFacts(target)) throw Error::file(FileErrorKind::writeFileExists, target);
  const std::string parent(fs::parentPath(target));
  fs::StagingFolder::removeStale(parent, kStagingPrefix, leftovers);
  fs::StagingFolder staging(parent, kStagingPrefix);
  operation(staging.path());
  // The result must be on disk before its name appears where a reader looks.
  fs::syncFileSystem(staging.path());
  staging.publish(target);
}

void inventory(const std::string& location, const std::string& name, ChecksumMap& checksums, LinkMap& links,
               LinkHandling handling, Hasher& hasher) {
  fs::walkTree(
      location,
      [&](const fs::TreeEntry& entry) {
        std::string key = entryName(name, entry.relativePath);
        switch (entry.kind) {
          case fs::EntryKind::link: recordLink(entry, key, links, handling); return;
          case fs::EntryKind::directory: checksums[std::move(key)] = kDirectoryChecksum; return;
          case fs::EntryKind::file: checksums[std::move(key)] = hasher.digest(std::string(entry.path)); return;
          case fs::EntryKind::other: corrupt(entry.path);
        }
      },
      fs::OtherEntries::report);
}

void copyItem(const std::string& from, const std::string& to) {
  fs::walkTree(
      from,
      [&](const fs::TreeEntry& entry) {
        const std::string source(entry.path);
        const std::string target = entry.relativePath.empty() ? to : fs::join(to, entry.relativePath);
        switch (entry.kind) {
          case fs::EntryKind::file: fs::copyFileExclusive(source, target); return;
          case fs::EntryKind::directory: fs::createDirectory(target); return;
          case fs::EntryKind::link: fs::createLink(fs::readLink(source), target); return;
          case fs::EntryKind::other: corrupt(source);
        }
      },
      fs::OtherEntries::report);
}

Progress measure(const std::string& location) {
  Progress totals;
  fs::walkTree(
      location,
      [&](const fs::TreeEntry& entry) {
        if (entry.kind != fs::EntryKind::file) return;
        ++totals.totalFiles;
        totals.totalBytes += static_cast<std::uint64_t>(entry.facts.st_size);
      },
      fs::OtherEntries::report);
  return totals;
}

}  // namespace stowpad::MaterialBackup
