// FolderNameSet: the names of one folder, for telling whether a name is among them.
// One FlatIndexTable and one block of name bytes: a lookup costs a probe of the table
// and one compare, where a node-based set walks several dependent pointers (on a save
// of 10k records that walk was the largest cost of checking their files).
// Built once by one thread, then read by any.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/platform/flat_index_table.hpp"

namespace stowpad {

class FolderNameSet {
 public:
  // Adds `name` (at most 255 bytes, as a file name is; a folder's names are distinct,
  // so adding one again changes nothing). Throws std::length_error for a longer name,
  // or past 4 GiB of names. A name whose place in the table is crowded (names crafted
  // to do so) is not entered, and the set is no longer complete.
  void add(std::string_view name);
  // Whether `name` was added and entered.
  bool contains(std::string_view name) const noexcept;
  // Whether every name added was entered: only then does contains() say false of a
  // name that was never added.
  bool complete() const noexcept { return complete_; }

  std::size_t size() const noexcept { return table_.size(); }
  std::size_t bytes() const noexcept { return text_.capacity() + table_.bytes(); }

 private:
  static std::uint64_t hash(std::string_view name) noexcept;
  // Whether the name at `offset` of text_ (its length byte) is `name`.
  bool nameAt(std::uint32_t offset, std::string_view name) const noexcept;

  std::string text_;      // each name as its length byte and its bytes
  FlatIndexTable table_;  // name -> its offset in text_
  bool complete_ = true;
};

}  // namespace stowpad
