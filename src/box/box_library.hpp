// BoxLibrary: the library a box shows and changes. It reads library.json as a
// reader does (no lock) and reads it again when the file was replaced. Every
// change takes the writer lock for its whole read–change–save, re-reading
// library.json first when another writer replaced it, so the box and other
// writers (stowpadctl, another box) take turns and lose nothing. A failed
// change leaves the library as it was and throws the store's error.
//
// A library folder without library.json shows as empty; the first change
// creates it (under the lock).
//
// The day's box: the first change on a new calendar day (the current zone, as
// stowpadctl's) first rolls the home materials of earlier days over into their
// daily collections and saves that, under the same lock, so the pile keeps only
// today's. The time is the box's clock (fixed for tests).
// Not synchronised; one thread.
#pragma once

#include <functional>
#include <optional>
#include <set>
#include <string>
#include <sys/stat.h>

#include "incoming_material.hpp"
#include "stowpad/store/library.hpp"

namespace stowpad::box {

class BoxLibrary {
 public:
  using Clock = std::function<Timestamp()>;
  // Opens the library at `root` for showing. Throws when library.json exists
  // but cannot be read. `clock` tells the time of changes (the system's time
  // when empty).
  explicit BoxLibrary(std::string root, Clock clock = {});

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
  // Returns an archived collection's members home.
  void restore(const Uuid& batch);
  // Renames an archived collection (a blank name removes its name).
  void renameCollection(const Uuid& batch, const std::string& name);
  // Moves the materials into the system trash with `trash` (see
  // Library::moveToSystemTrash); returns the number moved.
  std::size_t moveToSystemTrash(const std::set<Uuid>& ids, const Library::SystemTrash& trash);
  std::size_t exportMaterials(const std::set<Uuid>& ids, const std::string& folder) const;
  // Adds a quick note typed into the box: a text material added by hand.
  Capture addNote(std::string_view text);
  // Adds what a drop or the clipboard handed over, in order, under one writer
  // lock: files and folders copied in by the store's ingest (a folder holding
  // the library is refused, as stowpadctl add-file refuses it), texts through
  // addText (classified as text or link), pictures stored as image files.
  // Files and folders next to each other go in as one change of the store
  // (one flush and one save for all of them); every other item is saved as it
  // is added. One that fails is skipped and the rest are still added. Returns
  // the records added, in order; when any item failed, throws the first
  // failure after the others were added.
  std::vector<Capture> addMaterials(const std::vector<IncomingMaterial>& materials, CaptureOrigin origin,
                                    CaptureSource source);
  // Copies a picture file in as a screenshot material (a screenshot tool's file).
  Capture addScreenshotFile(const std::string& path, CaptureSource source);
  // Stores encoded picture bytes as a new image (or screenshot) material.
  Capture addPicture(const IncomingMaterial& picture, CaptureCategory category, CaptureOrigin origin,
                     CaptureSource source);

  // The time of the box's changes.
  Timestamp now() const { return clock_ ? clock_() : Timestamp::now(); }

 private:
  // Runs `change` on the library under the writer lock.
  void write(const std::function<void(Library&)>& change);
  std::optional<struct stat> fileFacts() const;
  void remember();
  // Rolls earlier days' home materials over and saves, when there are any.
  void rollOver(Library& library);
  Capture addOne(Library& library, const IncomingMaterial& material, CaptureOrigin origin, CaptureSource source);
  // The files of materials[begin, end) added as one change; false (nothing
  // added) when any of them fails, so that each can be tried on its own.
  bool addFileRun(Library& library, const std::vector<IncomingMaterial>& materials, std::size_t begin,
                  std::size_t end, CaptureOrigin origin, CaptureSource source, std::vector<Capture>& added);
  Capture insertPicture(Library& library, const IncomingMaterial& picture, CaptureCategory category,
                        CaptureOrigin origin, CaptureSource source);

  std::string root_;
  Clock clock_;
  std::optional<Library> library_;
  std::optional<struct stat> seen_;
};

}  // namespace stowpad::box
