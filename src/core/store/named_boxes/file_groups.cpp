#include "core/store/named_boxes/file_groups.hpp"

#include <functional>
#include <string_view>

namespace stowpad {

FileGroups::FileGroups(const std::vector<Capture>& items) : next_(items.size(), kEnd) {
  std::size_t capacity = 16;
  while (capacity < items.size() * 2) capacity *= 2;
  std::vector<std::uint32_t> slots(capacity, kEnd);  // group per slot
  const std::size_t mask = capacity - 1;
  for (std::uint32_t i = 0; i < items.size(); ++i) {
    const std::string& file = items[i].file;
    std::size_t at = std::hash<std::string_view>{}(file) & mask;
    while (slots[at] != kEnd && items[heads_[slots[at]]].file != file) at = (at + 1) & mask;
    if (slots[at] == kEnd) {
      slots[at] = static_cast<std::uint32_t>(heads_.size());
      heads_.push_back(i);
      tails_.push_back(i);
      continue;
    }
    const std::uint32_t group = slots[at];
    next_[tails_[group]] = i;
    tails_[group] = i;
  }
}

std::uint32_t FileGroups::representative(std::size_t group, const std::vector<Capture>& items) const noexcept {
  for (std::uint32_t i = heads_[group]; i != kEnd; i = next_[i]) {
    if (!items[i].archived) return i;
  }
  return heads_[group];
}

}  // namespace stowpad
