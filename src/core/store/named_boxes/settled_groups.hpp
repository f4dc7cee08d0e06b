// SettledGroups: the groups of records (FileGroups) that a named-box save can pass
// over: every record of the group already names the group's box path, the stored file
// name is safe, and the file is there, checked with the rules of LibraryPath::child.
// Finding them only reads, so on large libraries a second thread shares the work. A
// group with any doubt (a path to change, a check that fails) is simply not settled:
// the save handles it, and reports its failure, in library order.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "core/store/named_boxes/file_groups.hpp"
#include "core/store/reading/owned_path_checker.hpp"
#include "stowpad/model/capture.hpp"
#include "stowpad/time/calendar.hpp"

namespace stowpad {

class SettledGroups {
 public:
  // `resolvedRoot`: the library's root, standardized and with its links resolved.
  // Folder listings come from, and go to, `listings` (may be null). Never fails: a
  // group that could not be looked at (for want of memory) is not settled.
  SettledGroups(const std::vector<Capture>& items, const FileGroups& groups, const Calendar& calendar,
                const std::string& resolvedRoot, FolderListingMemory* listings) noexcept;

  bool contains(std::size_t group) const noexcept { return group < settled_.size() && settled_[group] != 0; }

 private:
  std::vector<std::uint8_t> settled_;
};

}  // namespace stowpad
