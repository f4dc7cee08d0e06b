/*
 * Groups records by file name in one pass, storing each group as a chain of record indexes. The
 * constructor asks groupOf for each record's group and then either opens a new group or appends to
 * the chain's tail, so members stay in library order.
 */
#include "core/store/named_boxes/file_groups.hpp"

#include <functional>
#include <map>
#include <string_view>

#include "core/platform/flat_index_table.hpp"

namespace stowpad {

FileGroups::FileGroups(const std::vector<Capture>& items) : next_(items.size(), kEnd) {
  FlatIndexTable table(items.size());  // group by file
  // Names crafted to crowd the table are grouped through an ordered map instead.
  std::map<std::string_view, std::uint32_t> crowded;
  for (std::uint32_t i = 0; i < items.size(); ++i) {
    const std::string& file = items[i].file;
    // The number a new group would get; groupOf returns it only for a name not seen before.
    const auto fresh = static_cast<std::uint32_t>(heads_.size());
    const std::uint32_t group = groupOf(file, fresh, table, crowded, items);
    if (group == fresh) {
      heads_.push_back(i);
      tails_.push_back(i);
      continue;
    }
    // Link from the old tail before moving it. Files a, b, a give heads {0, 1}, tails {2, 1} and
    // next {2, kEnd, kEnd}.
    next_[tails_[group]] = i;
    tails_[group] = i;
  }
}

std::uint32_t FileGroups::groupOf(const std::string& file, std::uint32_t fresh, FlatIndexTable& table,
                                  std::map<std::string_view, std::uint32_t>& crowded,
                                  const std::vector<Capture>& items) const {
  if (!crowded.empty()) {
    if (const auto found = crowded.find(file); found != crowded.end()) return found->second;
  }
  const std::uint64_t hash = std::hash<std::string_view>{}(file);
  const auto equal = [&](std::uint32_t other) { return items[heads_[other]].file == file; };
  const FlatIndexTable::Answer answer = table.insert(hash, fresh, equal);
  if (answer.outcome != FlatIndexTable::Outcome::gaveUp) return answer.item;
  // The insertion gave up, but the name may already have a group in the table; a second group for
  // it would split its records.
  if (const auto found = table.find(hash, equal)) return *found;
  crowded.emplace(file, fresh);
  return fresh;
}

std::uint32_t FileGroups::representative(std::size_t group, const std::vector<Capture>& items) const noexcept {
  for (std::uint32_t i = heads_[group]; i != kEnd; i = next_[i]) {
    if (!items[i].archived) return i;
  }
  return heads_[group];
}

}  // namespace stowpad
