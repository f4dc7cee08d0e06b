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
  if (text_.size() + name.size() + 1 > kOffsetMask) throw std::length_error("too many folder entry names");
  if ((count_ + 1) * 2 > slots_.size()) grow();
  const std::uint64_t offset = text_.size();
  text_.push_back(static_cast<char>(name.size()));
  text_.append(name);
  const std::uint64_t h = hash(name);
  place(((h >> kOffsetBits) << kOffsetBits) | (offset + 1), h);
  ++count_;
}

void FolderNameSet::place(std::uint64_t word, std::uint64_t h) noexcept {
  const std::size_t mask = slots_.size() - 1;
  std::size_t at = static_cast<std::size_t>(h) & mask;
  while (slots_[at].word != 0) at = (at + 1) & mask;
  slots_[at].word = word;
}

void FolderNameSet::grow() {
  std::vector<Slot> old(slots_.empty() ? 16 : slots_.size() * 2);
  old.swap(slots_);
  for (const Slot& slot : old) {
    if (slot.word == 0) continue;
    const std::size_t offset = static_cast<std::size_t>((slot.word & kOffsetMask) - 1);
    const auto length = static_cast<unsigned char>(text_[offset]);
    place(slot.word, hash(std::string_view(text_).substr(offset + 1, length)));
  }
}

bool FolderNameSet::contains(std::string_view name) const noexcept {
  if (count_ == 0 || name.size() > 255) return false;
  const std::uint64_t h = hash(name);
  const std::uint64_t tag = h >> kOffsetBits;
  const std::size_t mask = slots_.size() - 1;
  for (std::size_t at = static_cast<std::size_t>(h) & mask;; at = (at + 1) & mask) {
    const std::uint64_t word = slots_[at].word;
    if (word == 0) return false;
    if ((word >> kOffsetBits) != tag) continue;
    const char* stored = text_.data() + ((word & kOffsetMask) - 1);
    if (static_cast<unsigned char>(stored[0]) == name.size() && std::memcmp(stored + 1, name.data(), name.size()) == 0) {
      return true;
    }
  }
}

}  // namespace stowpad
