// LibraryCheck::repair: puts staged files back, removes only what provably holds no
// byte of its own (temporaries made of copies, exact duplicates, empty folders), and
// hands everything else to the trash.
#include <sys/stat.h>

#include <algorithm>
#include <functional>
#include <optional>
#include <string_view>

#include <fmt/format.h>

#include "core/store/maintenance/referenced_content.hpp"
#include "stowpad/platform/file_system.hpp"
#include "stowpad/platform/safe_path.hpp"
#include "stowpad/store/library_check.hpp"

namespace stowpad::LibraryCheck {

namespace {

// Staging folders that keep stored files under their records' file names.
bool keepsFilesByName(std::string_view name) {
  return name.starts_with(library_layout::kDeletingFolderPrefix) || name.starts_with(library_layout::kSystemTrashFolderPrefix);
}

// The store's own transient files inside a temporary: atomic writers' temporaries and
// the record list written for the system trash (it describes records, which stay in
// library.json until the trash has taken their files).
bool isTransientFile(std::string_view relativeInside) {
  const std::string_view name = fs::lastComponent(relativeInside);
  return isTemporaryName(name) || relativeInside == library_layout::kMaterialsFileName;
}

// The staged item `file` in the staging folder `folder` (absolute), reached only
// along real folders: the folder and the item are examined without following links
// (links above the folder belong to whoever named it). Nothing when it is not there;
// a link in either place throws file error 514.
std::optional<std::string> stagedItem(const std::string& folder, const std::string& file) {
  const std::string staged =
      safe_path::resolveBelow(std::string(fs::lastComponent(folder)) + "/" + file, fs::parentPath(folder));
  if (!fs::entryFacts(staged)) return std::nullopt;
  return staged;
}

// Moves staged files back for records that miss them, into `done.restored`; a move
// that failed, for a record no folder gave its file back, into `done.failures`.
void restoreStaged(Library& library, const Report& before, const TrashedStaging& trashedStaging, Repair& done) {
  if (before.missingFiles.empty()) return;
  const std::string root = fs::resolveLinks(fs::absolutePath(library.root()));
  std::vector<std::string> staging;  // absolute
  for (const Report::Item& item : before.temporaries) {
    if (item.path.find('/') == std::string::npos && keepsFilesByName(item.path)) staging.push_back(fs::join(root, item.path));
  }
  if (trashedStaging) {
    try {
      for (std::string& folder : trashedStaging(root)) staging.push_back(std::move(folder));
    } catch (const std::exception& error) {
      done.failures.push_back({"", fmt::format("The trash could not be searched for staged files: {}", error.what())});
    }
  }
  for (const Report::MissingFile& missing : before.missingFiles) {
    const auto capture = std::find_if(library.items().begin(), library.items().end(),
                                      [&](const Capture& c) { return c.id == missing.id; });
    if (capture == library.items().end() || !safe_path::isComponent(capture->file)) continue;
    std::optional<std::string> failure;
    for (const std::string& folder : staging) {
      try {
        const std::optional<std::string> staged = stagedItem(folder, capture->file);
        if (!staged) continue;
        const std::string destination = library.checkedOwnedURL(*capture);
        if (fs::entryFacts(destination)) {  // another record sharing the file brought it back
          failure.reset();
          break;
        }
        fs::createDirectories(std::string(fs::parentPath(destination)));
        fs::moveItem(*staged, destination);
        done.restored.push_back(missing);
        failure.reset();
        break;
      } catch (const Error& error) {
        // A link on the way (in the staging folder, or where the file belongs) is never
        // entered: this folder has nothing for this record.
        if (error.is(FileErrorKind::writeInvalidFileName)) continue;
        failure = fmt::format("Could not be put back from {}: {}", folder, error.description());
      } catch (const std::exception& error) {
        failure = fmt::format("Could not be put back from {}: {}", folder, error.what());
      }
    }
    // Left for the next run; the check after the repair still shows the record.
    if (failure) done.failures.push_back({missing.path, std::move(*failure)});
  }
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
      const bool addingCopy = fs::lastComponent(item.path).starts_with(library_layout::kAddingStagingPrefix);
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
      } catch (const std::exception& error) {
        failed(item, "Could not be removed", error);
      }
    }
  }

 private:
  void remove(const Report::Item& item) {
    try {
      fs::removeItem(fs::join(root_, item.path));
      done_.removed.push_back(item);
    } catch (const std::exception& error) {
      failed(item, "Could not be removed", error);
    }
  }

  void toTrash(const Report::Item& item) {
    try {
      const std::string location = trash_(fs::join(root_, item.path));
      done_.trashed.push_back({item.path, location, item.bytes});
    } catch (const std::exception& error) {
      failed(item, "Could not be moved to the trash", error);
    }
  }

  // Notes a failed step once (the second pass over empty folders may meet it again).
  void failed(const Report::Item& item, std::string_view what, const std::exception& error) {
    Repair::Failure failure{item.path, fmt::format("{}: {}", what, error.what())};
    const auto same = [&](const Repair::Failure& f) { return f.path == failure.path && f.description == failure.description; };
    if (std::none_of(done_.failures.begin(), done_.failures.end(), same)) done_.failures.push_back(std::move(failure));
  }

  const Library::SystemTrash& trash_;
  Repair& done_;
  std::string root_;
};

}  // namespace

Repair repair(Library& library, const Library::SystemTrash& trash, const TrashedStaging& trashedStaging) {
  Repair done;
  const Report first = check(library);
  restoreStaged(library, first, trashedStaging, done);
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
