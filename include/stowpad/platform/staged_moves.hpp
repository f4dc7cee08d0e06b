// StagedMoves: undo as a value. Each move made through it is recorded; unless the
// moves are committed, they are undone newest first, when asked or when the object
// goes away. Used by every operation that moves a user's files, so that none keeps
// an undo list of its own. Not synchronised: one thread at a time.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "stowpad/platform/error.hpp"

namespace stowpad::fs {

class StagedMoves {
 public:
  // Whether undo() goes on after a move back fails or stops there.
  enum class OnFailure { continueWithOthers, stopAtFirst };

  StagedMoves() = default;
  StagedMoves(const StagedMoves&) = delete;
  StagedMoves& operator=(const StagedMoves&) = delete;
  // Undoes what is still recorded, ignoring failures.
  ~StagedMoves();

  // Moves `from` to `to` with fs::moveItem (never replacing anything) and records it.
  // On failure nothing is recorded and the error propagates.
  void move(const std::string& from, const std::string& to);

  // Gives the file `from` the further name `to` (fs::linkNoReplace) and records it:
  // undoing removes `to` again while it is still that file. On failure nothing is
  // recorded and the error propagates.
  // With `fromFacts` (lstat of `from`, just taken), the new name is not examined again.
  void link(const std::string& from, const std::string& to, const struct stat* fromFacts = nullptr);

  // The moves stay: nothing is recorded any more.
  void commit() noexcept { moves_.clear(); }

  // Recorded destinations below `oldFolder` now lie below `newFolder` (the folder that
  // holds them was moved as a whole, for example into the trash).
  void relocate(std::string_view oldFolder, std::string_view newFolder);

  // Moves everything back, newest first, and forgets it. Returns the failed moves
  // back, oldest failure first: empty when everything is back. With stopAtFirst the
  // first failure ends the undo; what was not yet moved back is forgotten as well.
  std::vector<Error> undo(OnFailure onFailure = OnFailure::continueWithOthers) noexcept;

  bool empty() const noexcept { return moves_.empty(); }
  std::size_t size() const noexcept { return moves_.size(); }

 private:
  void makeRoomForOne();

  struct Move {
    std::string from;
    std::string to;
    // A link: `to` is removed on undo when it is still this file.
    bool linked = false;
    dev_t device = 0;
    ino_t inode = 0;
  };
  std::vector<Move> moves_;
};

}  // namespace stowpad::fs
