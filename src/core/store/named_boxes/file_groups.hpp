// FileGroups: the records of a library grouped by stored file name, in order of first
// appearance. A FlatIndexTable from name to group and a chain of members per group,
// instead of a node per record (at 100k records a node-based grouping alone cost more
// than writing library.json). Store-internal; immutable once built.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "core/platform/flat_index_table.hpp"
#include "stowpad/model/capture.hpp"

namespace stowpad {

class FileGroups {
 public:
  static constexpr std::uint32_t kEnd = UINT32_MAX;

  explicit FileGroups(const std::vector<Capture>& items);

  std::size_t count() const noexcept { return heads_.size(); }
  std::uint32_t first(std::size_t group) const noexcept { return heads_[group]; }
  std::uint32_t next(std::uint32_t member) const noexcept { return next_[member]; }
  // The member whose fields decide where the group's file goes: the first one not
  // archived, else the first.
  std::uint32_t representative(std::size_t group, const std::vector<Capture>& items) const noexcept;

 private:
  // The group of `file`: an earlier one, or `fresh` when it is the first of its name.
  std::uint32_t groupOf(const std::string& file, std::uint32_t fresh, FlatIndexTable& table,
                        std::map<std::string_view, std::uint32_t>& crowded, const std::vector<Capture>& items) const;

  std::vector<std::uint32_t> heads_;
  std::vector<std::uint32_t> tails_;
  std::vector<std::uint32_t> next_;
};

}  // namespace stowpad
