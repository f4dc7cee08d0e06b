/*
 * Indexes the items a library's records point to, then answers whether another file or folder is
 * one of them, a further link to one or a copy of one. The constructor fills the indexes by path,
 * by device and inode, and by size or folder totals; later queries read them without going back to
 * the library. Content matching narrows the candidates by these cheap keys and ends with a full
 * comparison.
 */
#include "core/store/maintenance/referenced_content.hpp"

#include "stowpad/platform/file_system.hpp"
#include "stowpad/store/library_path.hpp"

namespace stowpad {

ReferencedContent::ReferencedContent(const Library& library)
    : root_(fs::resolveLinks(fs::absolutePath(library.root()))) {
  for (const Capture& capture : library.items()) {
    const std::string relative = Library::relativePath(capture);
    std::optional<struct stat> facts;
    std::string path;
    try {
      path = library.checkedOwnedURL(capture);
      facts = fs::entryFacts(path);
    } catch (const Error&) {
      facts.reset();  // a path that cannot be followed safely holds nothing usable
    }
    if (!facts || !(S_ISREG(facts->st_mode) || S_ISDIR(facts->st_mode))) {
      missing_.push_back({capture.id, relative, capture.file});
      continue;
    }
    if (!paths_.insert(relative).second) continue;  // records sharing one stored item
    // When two stored paths are links to one inode, the first path keeps this entry; the second is
    // still found through paths_.
    items_.emplace(identity(*facts), relative);
    // For "a/b/c" this records "a" and "a/b", but not the item itself.
    for (std::size_t slash = relative.find('/'); slash != std::string::npos; slash = relative.find('/', slash + 1)) {
      ancestors_.insert(relative.substr(0, slash));
    }
    if (S_ISREG(facts->st_mode)) {
      filesBySize_[facts->st_size].push_back(relative);
    } else {
      const auto [bytes, files] = treeBytes(path);
      foldersBySignature_[{files, bytes}].push_back(relative);
    }
  }
  for (const std::string& folder : ancestors_) {
    try {
      if (const auto facts = fs::entryFacts(fs::join(root_, folder))) folders_.insert(identity(*facts));
    } catch (const Error&) {
    }
  }
}

std::optional<std::string> ReferencedContent::extraLinkOf(const std::string& relative, const struct stat& facts) const {
  // With a link count of 1 there is no second name, and a path in paths_ is a referenced item
  // itself, not an extra link.
  if (paths_.contains(relative) || !S_ISREG(facts.st_mode) || facts.st_nlink < 2) return std::nullopt;
  const auto found = items_.find(identity(facts));
  if (found == items_.end()) return std::nullopt;
  try {
    if (!fs::linksInTwoFolders(fs::join(root_, relative), fs::join(root_, found->second))) return std::nullopt;
  } catch (const std::exception&) {
    return std::nullopt;
  }
  return found->second;
}

std::pair<std::uint64_t, std::uint64_t> ReferencedContent::treeBytes(const std::string& path) {
  std::uint64_t bytes = 0;
  std::uint64_t files = 0;
  try {
    fs::walkTree(
        path,
        [&](const fs::TreeEntry& entry) {
          if (entry.kind != fs::EntryKind::file) return;
          bytes += static_cast<std::uint64_t>(entry.facts.st_size);
          ++files;
        },
        fs::OtherEntries::report);
  } catch (const std::exception&) {
  }
  return {bytes, files};
}

std::optional<fs::ContentDigest> ReferencedContent::digestOf(const std::string& path) {
  const auto found = digests_.find(path);
  if (found != digests_.end()) return found->second;
  std::optional<fs::ContentDigest> digest;
  try {
    digest = fs::contentDigest(path);
  } catch (const std::exception&) {
  }
  // A failed read is remembered too, as an empty digest, so the file is not tried again.
  digests_.emplace(path, digest);
  return digest;
}

std::optional<std::string> ReferencedContent::sameAs(const std::string& path, const struct stat& facts) {
  const auto confirmed = [&](const std::string& relative) {
    try {
      return fs::sameContent(path, fs::join(root_, relative));
    } catch (const std::exception&) {
      return false;
    }
  };
  if (S_ISREG(facts.st_mode)) {
    const auto candidates = filesBySize_.find(facts.st_size);
    if (candidates == filesBySize_.end()) return std::nullopt;
    const auto digest = digestOf(path);
    // Empty optionals compare equal, so without this exit two unreadable files would have matching
    // digests.
    if (!digest) return std::nullopt;
    for (const std::string& relative : candidates->second) {
      if (digestOf(fs::join(root_, relative)) == digest && confirmed(relative)) return relative;
    }
    return std::nullopt;
  }
  if (S_ISDIR(facts.st_mode)) {
    const auto [bytes, files] = treeBytes(path);
    // The key is files, then bytes, as in the constructor, although treeBytes returns bytes first:
    // 3 files of 10 bytes in all give {3, 10}. Equal totals say nothing of names or content, so
    // each candidate is still compared.
    const auto candidates = foldersBySignature_.find({files, bytes});
    if (candidates == foldersBySignature_.end()) return std::nullopt;
    for (const std::string& relative : candidates->second) {
      if (confirmed(relative)) return relative;
    }
  }
  return std::nullopt;
}

}  // namespace stowpad
