/*
 * Keeps the names back to back in one string while the hash table holds only their offsets, so
 * adding and looking up both compare candidates through nameAt.
 */
#include "core/store/reading/folder_name_set.hpp"

#include <cstring>
#include <functional>
#include <stdexcept>

namespace stowpad {

std::uint64_t FolderNameSet::hash(std::string_view name) noexcept {
  return static_cast<std::uint64_t>(std::hash<std::string_view>{}(name));
}

void FolderNameSet::add(std::string_view name) {
  if (name.size() > 255) throw std::length_error("a folder entry's name is longer than 255 bytes");
  if (text_.size() + name.size() + 1 > FlatIndexTable::kMaxItem) throw std::length_error("too many folder entry names");
  const auto offset = static_cast<std::uint32_t>(text_.size());
  text_.reserve(text_.size() + name.size() + 1);  // entered names always have their bytes
  const FlatIndexTable::Answer answer =
      table_.insert(hash(name), offset, [&](std::uint32_t other) { return nameAt(other, name); });
  if (answer.outcome == FlatIndexTable::Outcome::gaveUp) complete_ = false;
  // A repeated name leaves text_ unchanged: with "ab" at offset 0, "xyz" gets offset 3 even if
  // "ab" was added twice.
  if (answer.outcome != FlatIndexTable::Outcome::inserted) return;
  text_.push_back(static_cast<char>(name.size()));
  text_.append(name);
}

bool FolderNameSet::nameAt(std::uint32_t offset, std::string_view name) const noexcept {
  const char* stored = text_.data() + offset;
  // Read as unsigned because a length such as 200 would be negative in a signed char; matching
  // lengths first keeps memcmp inside the stored name.
  return static_cast<unsigned char>(stored[0]) == name.size() && std::memcmp(stored + 1, name.data(), name.size()) == 0;
}

bool FolderNameSet::contains(std::string_view name) const noexcept {
  if (name.size() > 255) return false;
  return table_.find(hash(name), [&](std::uint32_t offset) { return nameAt(offset, name); }).has_value();
}

}  // namespace stowpad
