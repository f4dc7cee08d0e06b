// LibraryIndex: a library opened only to answer queries once (the command line).
// Opening validates library.json and every record's stored path exactly as
// an existing opening of Library does (same rules, same errors, same order), but keeps only
// what the queries need of each record: its id, date and trashed flag (and, when
// asked, its name and text for text search) and where its JSON lies in the file; a
// record is decoded whole only when it is answered. The file stays mapped for that:
// should it be cut short meanwhile (only a writer that truncates in place could),
// requireIntact() and capture() fail instead of answering from lost bytes.
// Read-only after opening; safe to read from several threads.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "stowpad/model/capture.hpp"

namespace stowpad {

class LibraryIndex {
 public:
  // Whether names and texts are kept (for text search).
  enum class Texts { skip, keep };

  struct Entry {
    Uuid id;
    double date = 0;
    bool trashed = false;
  };

  // Opens the library at `root` as an existing opening of Library does, and throws what it throws.
  static LibraryIndex readExisting(const std::string& root, Texts texts);

  LibraryIndex(LibraryIndex&&) noexcept;
  LibraryIndex& operator=(LibraryIndex&&) noexcept;
  ~LibraryIndex();

  // The root made absolute, as Library::root().
  const std::string& root() const noexcept { return root_; }
  std::size_t size() const noexcept { return entries_.size(); }
  const Entry& entry(std::size_t position) const noexcept { return entries_[position]; }
  // Appends the record's name and then its text (nothing when it has none) to `out`.
  // Only with Texts::keep.
  void appendSearchText(std::size_t position, std::string& out) const;
  // The whole record at `position`, decoded from the file.
  Capture capture(std::size_t position) const;
  // Throws when library.json was cut short since the opening: what was read of it
  // since may be wrong. An answer is complete only after this passed.
  void requireIntact() const;

  struct Data;  // defined by the store

 private:
  LibraryIndex();
  std::string root_;
  std::vector<Entry> entries_;
  std::unique_ptr<Data> data_;
};

}  // namespace stowpad
