// ReferencedContent: the stored items a library's records reference, indexed so that
// an unreferenced file or folder can be matched against them by content: files by
// size and then SHA-256 (each referenced file is read at most once, and only when an
// unreferenced file has its size), folders by their count of files and bytes. A match
// is always confirmed byte for byte. Private to the library check; one thread.
#pragma once

#include <sys/stat.h>

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "stowpad/platform/content_digest.hpp"
#include "stowpad/store/library.hpp"

namespace stowpad {

class ReferencedContent {
 public:
  // A record whose stored item is missing (or cannot be examined).
  struct Missing {
    Uuid id;
    std::string path;  // relative
    std::string file;  // the record's file name
  };

  // Examines every record's stored item.
  explicit ReferencedContent(const Library& library);

  const std::string& root() const noexcept { return root_; }
  const std::vector<Missing>& missing() const noexcept { return missing_; }
  // Whether `relative`, whose lstat facts are `facts`, is a record's existing stored
  // item: by name, or by device and inode (another spelling of the same entry, as a
  // case-insensitive file system lists it, or another link to it).
  bool isReferenced(const std::string& relative, const struct stat& facts) const {
    return paths_.contains(relative) || items_.contains(identity(facts));
  }
  // The referenced item that the regular file `relative` (lstat facts `facts`) is a
  // further hard link to, in another folder: a name a save left behind after it gave
  // the file its new name. Nothing otherwise; another spelling of the item's own
  // entry (as a case-insensitive file system lists it) lies in the item's own folder.
  std::optional<std::string> extraLinkOf(const std::string& relative, const struct stat& facts) const;

  // Whether `relative` is a folder that holds a referenced item (by name or identity).
  bool holdsReferenced(const std::string& relative, const struct stat& facts) const {
    return ancestors_.contains(relative) || folders_.contains(identity(facts));
  }

  // The relative path of a referenced item with exactly the content of the item at
  // `path` (absolute), whose lstat facts are `facts`; nothing when there is none.
  // Never throws: an item that cannot be read matches nothing.
  std::optional<std::string> sameAs(const std::string& path, const struct stat& facts);

  // The bytes of the regular files in the tree at `path` and how many there are.
  // Never throws: what cannot be read is left out.
  static std::pair<std::uint64_t, std::uint64_t> treeBytes(const std::string& path);

 private:
  std::optional<fs::ContentDigest> digestOf(const std::string& path);
  static std::pair<std::uint64_t, std::uint64_t> identity(const struct stat& facts) {
    return {static_cast<std::uint64_t>(facts.st_dev), static_cast<std::uint64_t>(facts.st_ino)};
  }

  std::string root_;
  std::vector<Missing> missing_;
  std::unordered_set<std::string> paths_;
  std::unordered_set<std::string> ancestors_;
  std::map<std::pair<std::uint64_t, std::uint64_t>, std::string> items_;  // identities of referenced items, to their paths
  std::set<std::pair<std::uint64_t, std::uint64_t>> folders_;  // and of the folders holding them
  std::unordered_map<std::int64_t, std::vector<std::string>> filesBySize_;
  std::map<std::pair<std::uint64_t, std::uint64_t>, std::vector<std::string>> foldersBySignature_;
  std::unordered_map<std::string, std::optional<fs::ContentDigest>> digests_;  // by absolute path
};

}  // namespace stowpad
