// BoxLibrary: the library a box shows and changes. It reads library.json as a
// reader does (no lock) and reads it again when the file was replaced. Every
// change takes the writer lock for its whole read–change–save, re-reading
// library.json first when another writer replaced it, so the box and other
// writers (stowpadctl, another box) take turns and lose nothing. A failed
// change leaves the library as it was and throws the store's error.
//
// A library folder without library.json shows as empty; the first change
// creates it (under the lock).
// Not synchronised; one thread.
#pragma once

#include <functional>
#include <optional>
#include <set>
#include <string>
#include <sys/stat.h>

#include "stowpad/store/library.hpp"

namespace stowpad::box {

class BoxLibrary {
 public:
  // Opens the library at `root` for showing. Throws when library.json exists
  // but cannot be read.
  explicit BoxLibrary(std::string root);

  const std::string& root() const noexcept { return root_; }
  std::string libraryFile() const;
  // The records as last read; empty before the library exists.
  const std::vector<Capture>& items() const;
  // The library object, when library.json exists or the box created it.
  const Library* library() const noexcept { return library_ ? &*library_ : nullptr; }

  // Reads library.json again when it is not the file last read or written.
  // True when the records may have changed. Throws the reading error (the
  // records are then as before).
  bool refresh();

  void setFavorite(const Uuid& id, bool favorite);
  // Archives the given home materials (all of them without ids) into a new
  // manual collection; false when none qualified.
  bool archive(const std::optional<std::set<Uuid>>& ids);
  void setTrashed(const std::set<Uuid>& ids);
  // Moves the materials into the system trash with `trash` (see
  // Library::moveToSystemTrash); returns the number moved.
  std::size_t moveToSystemTrash(const std::set<Uuid>& ids, const Library::SystemTrash& trash);
  std::size_t exportMaterials(const std::set<Uuid>& ids, const std::string& folder) const;
  // Adds a quick note typed into the box: a text material added by hand.
  Capture addNote(std::string_view text);

 private:
  // Runs `change` on the library under the writer lock.
  void write(const std::function<void(Library&)>& change);
  std::optional<struct stat> fileFacts() const;
  void remember();

  std::string root_;
  std::optional<Library> library_;
  std::optional<struct stat> seen_;
};

}  // namespace stowpad::box
