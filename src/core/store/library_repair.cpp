// LibraryCheck::repair: puts staged files back, removes only what provably holds no
// byte of its own (temporaries made of copies, exact duplicates, empty folders), and
// hands everything else to the trash.
#include <sys/stat.h>

#include <algorithm>
#include <functional>

#include "core/store/referenced_content.hpp"
#include "stowpad/platform/file_system.hpp"
#include "stowpad/platform/safe_path.hpp"
#include "stowpad/store/library_check.hpp"

namespace stowpad::LibraryCheck {

namespace {

// Staging folders that keep stored files under their records' file names.
bool keepsFilesByName(std::string_view name) {
  return name.starts_with(Library::kDeletingFolderPrefix) || name.starts_with(Library::kSystemTrashFolderPrefix);
}

// The store's own transient files inside a temporary: atomic writers' temporaries and
// the record list written for the system trash (it describes records, which stay in
// library.json until the trash has taken their files).
bool isTransientFile(std::string_view relativeInside) {
  const std::string_view name = fs::lastComponent(relativeInside);
  return isTemporaryName(name) || relativeInside == Library::kMaterialsFileName;
}

// Moves staged files back for records that miss them; returns what came back.
std::vector<Report::MissingFile> restoreStaged(Library& library, const Report& before,
                                               const TrashedStaging& trashedStaging) {
  std::vector<Report::MissingFile> restored;
  if (before.missingFiles.empty()) return restored;
  const std::string root = fs::resolveLinks(fs::absolutePath(library.root()));
  std::vector<std::string> staging;  // absolute
  for (const Report::Item& item : before.temporaries) {
    if (item.path.find('/') == std::string::npos && keepsFilesByName(item.path)) staging.push_back(fs::join(root, item.path));
  }
  if (trashedStaging) {
    try {
      for (std::string& folder : trashedStaging(root)) staging.push_back(std::move(folder));
    } catch (const std::exception&) {
    }
  }
  for (const Report::MissingFile& missing : before.missingFiles) {
    const auto capture = std::find_if(library.items().begin(), library.items().end(),
                                      [&](const Capture& c) { return c.id == missing.id; });
    if (capture == library.items().end()) continue;
    for (const std::string& folder : staging) {
      try {
        if (!safe_path::isComponent(capture->file)) break;
        const std::string staged = fs::join(folder, capture->file);
        const auto facts = fs::entryFacts(staged);
        if (!facts || S_ISLNK(facts->st_mode)) continue;
        const std::string destination = library.checkedOwnedURL(*capture);
        if (fs::entryFacts(destination)) break;  // another record sharing the file brought it back
        fs::createDirectories(std::string(fs::parentPath(destination)));
        fs::moveItem(staged, destination);
        restored.push_back(missing);
        break;
      } catch (const std::exception&) {
        // Left for the next run; the check after the repair still shows the record.
      }
    }
  }
  return restored;
}

// Whether every file of the temporary at `path` is a copy of a referenced item or
// one of the store's transient files (then removing it loses nothing).
bool holdsOnlyCopies(ReferencedContent& referenced, const std::string& path) {
  bool onlyCopies = true;
  try {
    fs::walkTree(
        path,
        [&](const fs::TreeEntry& entry) {
          if (!onlyCopies || entry.kind == fs::EntryKind::directory) return;
          if (entry.kind == fs::EntryKind::file &&
              (isTransientFile(entry.relativePath.empty() ? fs::lastComponent(entry.path) : entry.relativePath) ||
               referenced.sameAs(std::string(entry.path), entry.facts))) {
            return;
          }
          onlyCopies = false;
        },
        fs::OtherEntries::report);
  } catch (const std::exception&) {
    return false;
  }
  return onlyCopies;
}

class Repairer {
 public:
  Repairer(const Library& library, const Library::SystemTrash& trash, Repair& done)
      : trash_(trash), done_(done), root_(fs::resolveLinks(fs::absolutePath(library.root()))) {}

  void temporaries(ReferencedContent& referenced, const std::vector<Report::Item>& items) {
    for (const Report::Item& item : items) {
      const std::string path = fs::join(root_, item.path);
      // An add's staging folder holds part of an outside file at most, never the
      // library's only copy of anything.
      const bool addingCopy = fs::lastComponent(item.path).starts_with(Library::kAddingStagingPrefix);
      if (addingCopy || holdsOnlyCopies(referenced, path)) remove(item);
      else toTrash(item);
    }
  }

  void duplicates(const std::vector<Report::Item>& items) {
    for (const Report::Item& item : items) {
      // Compared once more right before: only an exact copy of a kept item goes, and
      // never the kept item itself under another name.
      const std::string path = fs::join(root_, item.path);
      bool same = false;
      try {
        if (!item.sameAs) continue;
        const std::string kept = fs::join(root_, *item.sameAs);
        if (fs::sameFile(path, kept)) {
          // Another link to the kept file in another folder: removing this name
          // leaves the file under its own.
          if (fs::linksInTwoFolders(path, kept)) remove(item);
          continue;
        }
        same = fs::sameContent(path, fs::join(root_, *item.sameAs));
      } catch (const std::exception&) {
      }
      if (same) remove(item);
      else toTrash(item);
    }
  }

  void unreferenced(const std::vector<Report::Item>& items) {
    for (const Report::Item& item : items) toTrash(item);
  }

  void emptyFolders(const std::vector<Report::Item>& items) {
    for (const Report::Item& item : items) {
      const std::string path = fs::join(root_, item.path);
      try {
        // Deepest first; a folder that gained an entry meanwhile stays (rmdir refuses).
        std::vector<std::string> folders;
        fs::walkTree(path, [&](const fs::TreeEntry& entry) {
          if (entry.kind == fs::EntryKind::directory) folders.emplace_back(entry.path);
        });
        for (auto folder = folders.rbegin(); folder != folders.rend(); ++folder) fs::removeEmptyDirectory(*folder);
        done_.removed.push_back(item);
      } catch (const std::exception&) {
      }
    }
  }

 private:
  void remove(const Report::Item& item) {
    try {
      fs::removeItem(fs::join(root_, item.path));
      done_.removed.push_back(item);
    } catch (const std::exception&) {
    }
  }

  void toTrash(const Report::Item& item) {
    try {
      const std::string location = trash_(fs::join(root_, item.path));
      done_.trashed.push_back({item.path, location, item.bytes});
    } catch (const std::exception&) {
    }
  }

  const Library::SystemTrash& trash_;
  Repair& done_;
  std::string root_;
};

}  // namespace

Repair repair(Library& library, const Library::SystemTrash& trash, const TrashedStaging& trashedStaging) {
  Repair done;
  const Report first = check(library);
  done.restored = restoreStaged(library, first, trashedStaging);
  // What was put back changes what is referenced and what the staging folders hold.
  const Report report = done.restored.empty() ? first : check(library);
  {
    ReferencedContent referenced(library);
    Repairer repairer(library, trash, done);
    repairer.temporaries(referenced, report.temporaries);
    repairer.duplicates(report.duplicates);
    repairer.unreferenced(report.unreferenced);
    repairer.emptyFolders(report.emptyFolders);
    // Folders emptied by the steps above.
    repairer.emptyFolders(check(library).emptyFolders);
  }
  done.after = check(library);
  return done;
}

}  // namespace stowpad::LibraryCheck
