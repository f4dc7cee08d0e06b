// OwnedPathChecker: checks many stored paths of one library at once with exactly
// the rules of LibraryPath::child, but cheaply: folders are examined once, and the
// entries of a folder that many records live in are read from one listing of it
// (any name the listing does not settle is examined on its own).
// One checker per opening; not synchronised.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <unordered_map>

#include "core/store/path_rules.hpp"

namespace stowpad {

class OwnedPathChecker {
 public:
  // `resolvedRoot`: the root, standardized and with its links resolved.
  explicit OwnedPathChecker(std::string resolvedRoot) : root_(std::move(resolvedRoot)) {}

  // Throws as LibraryPath::child would for `relativePath`; returns nothing.
  void check(std::string_view relativePath);

 private:
  struct Folder {
    std::size_t lookups = 0;
    bool listed = false;
    std::unordered_map<std::string, unsigned char> types;  // name -> d_type
  };
  struct Examined {
    path_rules::EntryState state;
    int error;
  };

  Examined examine(const std::string& relative) const;
  Examined examineLeaf(std::string_view parent, std::string_view name, const std::string& relative);
  void list(std::string_view parent, Folder& folder) const;

  std::string root_;
  std::unordered_map<std::string, Examined> folders_;  // middle components, by relative path
  std::unordered_map<std::string, Folder> listings_;   // by relative path of the folder ("" = root)
};

}  // namespace stowpad
