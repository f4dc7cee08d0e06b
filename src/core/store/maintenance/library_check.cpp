// LibraryCheck::check: one pass over the library folder, descending only into the
// folders that hold referenced items, so that every leftover is reported once, at its
// topmost entry.
#include "stowpad/store/library_check.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <string_view>

#include "core/store/maintenance/referenced_content.hpp"
#include "stowpad/platform/file_system.hpp"

namespace stowpad::LibraryCheck {

namespace {

bool isUuidText(std::string_view text) {
  return text.size() == 36 && Uuid::parse(text).has_value();
}

bool hasUuidAfter(std::string_view name, std::string_view prefix) {
  return name.starts_with(prefix) && isUuidText(name.substr(prefix.size()));
}

// Entries of the root that belong there without being a record's stored item.
bool belongsToRoot(std::string_view name) {
  return name == library_layout::kLibraryFileName || name == library_layout::kBoxLayoutMarkerName ||
         name == library_layout::kLocationFileName ||  // a library kept in the settings folder
         name == library_layout::kRecordingsFolderName ||  // recordings' twins, kept by the application
         name == ".Trash" || name.starts_with(".Trash-");  // the trash of a mount whose top is the root
}

// A tree holding no files, links or other entries: only (nested) empty folders.
bool holdsOnlyFolders(const std::string& path) {
  bool onlyFolders = true;
  try {
    fs::walkTree(
        path, [&](const fs::TreeEntry& entry) { onlyFolders = onlyFolders && entry.kind == fs::EntryKind::directory; },
        fs::OtherEntries::report);
  } catch (const std::exception&) {
    return false;
  }
  return onlyFolders;
}

class Scan {
 public:
  Scan(ReferencedContent& referenced, Report& report) : referenced_(referenced), report_(report) {}

  void folder(const std::string& relative) {
    const std::string path = relative.empty() ? referenced_.root() : fs::join(referenced_.root(), relative);
    std::vector<std::string> names = fs::listDirectory(path);
    std::sort(names.begin(), names.end());
    for (const std::string& name : names) entry(relative, name);
  }

 private:
  void entry(const std::string& folderRelative, const std::string& name) {
    const bool atRoot = folderRelative.empty();
    if (atRoot && belongsToRoot(name)) return;
    const std::string relative = atRoot ? name : folderRelative + "/" + name;
    const std::string path = fs::join(referenced_.root(), relative);
    std::optional<struct stat> facts;
    try {
      facts = fs::entryFacts(path);
    } catch (const Error&) {
    }
    if (!facts) {
      report_.unreferenced.push_back({relative, 0, std::nullopt});  // cannot be examined
      return;
    }
    if (referenced_.isReferenced(relative, *facts)) {
      // A further name of a stored file, left in another folder, holds no bytes of
      // its own but is still a leftover.
      if (auto kept = referenced_.extraLinkOf(relative, *facts)) report_.duplicates.push_back({relative, 0, std::move(kept)});
      return;
    }
    const bool isFolder = S_ISDIR(facts->st_mode);
    if (isTemporaryName(name)) {
      report_.temporaries.push_back({relative, ReferencedContent::treeBytes(path).first, std::nullopt});
      return;
    }
    if (isFolder && (referenced_.holdsReferenced(relative, *facts) ||
                     (atRoot && name == library_layout::kOriginalsFolderName))) {
      try {
        folder(relative);
      } catch (const Error&) {
        report_.unreferenced.push_back({relative, 0, std::nullopt});
      }
      return;
    }
    if (isFolder && holdsOnlyFolders(path)) {
      report_.emptyFolders.push_back({relative, 0, std::nullopt});
      return;
    }
    const std::uint64_t bytes = isFolder ? ReferencedContent::treeBytes(path).first
                                         : (S_ISREG(facts->st_mode) ? static_cast<std::uint64_t>(facts->st_size) : 0);
    if (auto same = referenced_.sameAs(path, *facts)) {
      report_.duplicates.push_back({relative, bytes, std::move(same)});
      return;
    }
    report_.unreferenced.push_back({relative, bytes, std::nullopt});
  }

  ReferencedContent& referenced_;
  Report& report_;
};

}  // namespace

std::uint64_t Report::bytes(const std::vector<Item>& items) {
  std::uint64_t total = 0;
  for (const Item& item : items) total += item.bytes;
  return total;
}

bool isTemporaryName(std::string_view name) {
  if (hasUuidAfter(name, library_layout::kMaterialStagingPrefix) || hasUuidAfter(name, library_layout::kDeletingFolderPrefix) ||
      hasUuidAfter(name, library_layout::kSystemTrashFolderPrefix) || hasUuidAfter(name, library_layout::kMigrationFolderPrefix)) {
    return true;
  }
  // ".Stowpad-" + UUID, or ".Stowpad-" + a word of letters and hyphens + "-" + UUID.
  constexpr std::string_view kStowpadPrefix = library_layout::kHiddenStagingPrefix;
  if (name.starts_with(kStowpadPrefix) && name.size() >= kStowpadPrefix.size() + 36 &&
      isUuidText(name.substr(name.size() - 36))) {
    const std::string_view word = name.substr(kStowpadPrefix.size(), name.size() - 36 - kStowpadPrefix.size());
    const bool letters = std::all_of(word.begin(), word.end(), [](char c) {
      return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-';
    });
    if (word.empty() || (letters && word.back() == '-')) return true;
  }
  // The atomic writers' temporary files: "." + name + "." + UUID + ".tmp".
  constexpr std::string_view kTmpSuffix = ".tmp";
  if (name.size() > 1 + 1 + 36 + kTmpSuffix.size() && name.front() == '.' && name.ends_with(kTmpSuffix)) {
    const std::string_view beforeSuffix = name.substr(0, name.size() - kTmpSuffix.size());
    return beforeSuffix[beforeSuffix.size() - 37] == '.' && isUuidText(beforeSuffix.substr(beforeSuffix.size() - 36));
  }
  return false;
}

Report check(const Library& library) {
  ReferencedContent referenced(library);
  Report report;
  for (const ReferencedContent::Missing& missing : referenced.missing()) {
    report.missingFiles.push_back({missing.id, missing.path});
  }
  Scan(referenced, report).folder("");
  return report;
}

}  // namespace stowpad::LibraryCheck
