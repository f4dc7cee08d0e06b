// MaterialBackup::byteCount: the size of the regular files below a folder.
#include <sys/stat.h>

#include "stowpad/backup/material_backup.hpp"
#include "stowpad/platform/error.hpp"
#include "stowpad/platform/file_system.hpp"

namespace stowpad::MaterialBackup {

std::int64_t byteCount(const std::string& folder) {
  struct stat facts {};
  // Without a real folder to enumerate there is no total.
  if (fs::entryFactsErrno(folder, facts) != 0 || !S_ISDIR(facts.st_mode)) {
    throw Error::file(FileErrorKind::readUnknown, folder);
  }
  std::int64_t total = 0;
  fs::walkTree(
      folder,
      [&](const fs::TreeEntry& entry) {
        if (entry.kind == fs::EntryKind::file) total += static_cast<std::int64_t>(entry.facts.st_size);
      },
      fs::OtherEntries::report);
  return total;
}

}  // namespace stowpad::MaterialBackup
