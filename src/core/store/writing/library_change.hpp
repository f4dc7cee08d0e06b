// LibraryChange: one change of a library's records and stored files, undone as a
// whole unless committed. It remembers the records it is told will change (one
// record, one record's storage path, a record appended, or all of them at once),
// keeps the file moves of the change in its StagedMoves, and may own the change's
// StagingFolder. Undoing (asked for, or when the object goes uncommitted) moves the
// files back newest first, then puts the records back, newest change first; the
// staging folder is removed when the object goes unless it was kept.
// Store-internal; not synchronised: one thread at a time, like its Library.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "stowpad/model/capture.hpp"
#include "stowpad/platform/staged_moves.hpp"
#include "stowpad/platform/staging_folder.hpp"

namespace stowpad {

class LibraryChange {
 public:
  // Changes `records`, which must outlive the object and change only through it.
  explicit LibraryChange(std::vector<Capture>& records) noexcept : records_(records) {}
  LibraryChange(const LibraryChange&) = delete;
  LibraryChange& operator=(const LibraryChange&) = delete;
  // Undoes what was not committed (failures ignored), then removes the staging
  // folder unless it was kept.
  ~LibraryChange();

  // The record at `index`, to be changed: remembered as it is now, once.
  Capture& record(std::size_t index);
  // Only the storage path of the record at `index` changes: the path alone is remembered.
  std::optional<std::string>& storagePath(std::size_t index);
  // Appends `capture`; undoing removes it again.
  void append(Capture capture);
  // The records become `records`; the old ones are kept for undoing (moved, not copied).
  void replaceAll(std::vector<Capture> records);
  // Removes the records at `ascending` (positions in increasing order); they are kept
  // for undoing (moved, not copied), and the others move up, nothing copied.
  void remove(const std::vector<std::size_t>& ascending);

  // The file moves of the change.
  fs::StagedMoves& moves() noexcept { return moves_; }
  // The change's staging folder, made on the first call (in `parent`, named `prefix`
  // + UUID); later calls return it whatever they pass. Throws the creation's error.
  fs::StagingFolder& staging(const std::string& parent, std::string_view prefix);
  bool hasStaging() const noexcept { return staging_.has_value(); }
  // Removes the staging folder now (unless kept); errors are ignored.
  void dropStaging() noexcept { staging_.reset(); }

  // The change stands: the records and the moves stay, nothing is remembered any more.
  void commit() noexcept;
  // Moves the files back newest first and puts the records back; returns the moves
  // back that failed, as StagedMoves::undo does (with stopAtFirst the records are put
  // back all the same). Afterwards nothing is remembered.
  std::vector<Error> undo(
      fs::StagedMoves::OnFailure onFailure = fs::StagedMoves::OnFailure::continueWithOthers) noexcept;

 private:
  struct Step {
    enum class Kind { record, storagePath, appended, replaced, removed };
    Step(Kind k, std::size_t i) : kind(k), index(i) {}
    Kind kind;
    std::size_t index = 0;
    std::optional<Capture> record;           // record: its value before
    std::optional<std::string> storagePath;  // storagePath: its value before
    std::vector<Capture> records;            // replaced: all records before; removed: those removed
    std::vector<std::size_t> positions;      // removed: where they were, ascending
  };
  void forget() noexcept;
  // Undoes a removal.
  void putBack(Step& step) noexcept;

  std::vector<Capture>& records_;
  std::vector<Step> steps_;
  // Indexes whose record is remembered whole since the last replaceAll.
  std::unordered_set<std::size_t> remembered_;
  fs::StagedMoves moves_;
  std::optional<fs::StagingFolder> staging_;
};

}  // namespace stowpad
