#include "stowpad/platform/staged_moves.hpp"

#include "stowpad/platform/file_system.hpp"

namespace stowpad::fs {

StagedMoves::~StagedMoves() { undo(); }

void StagedMoves::move(const std::string& from, const std::string& to) {
  moves_.reserve(moves_.size() + 1);  // recording cannot fail once the move is made
  moveItem(from, to);
  moves_.push_back({from, to});
}

void StagedMoves::relocate(std::string_view oldFolder, std::string_view newFolder) {
  for (Move& move : moves_) {
    const std::string_view to = move.to;
    if (to.size() > oldFolder.size() && to.substr(0, oldFolder.size()) == oldFolder && to[oldFolder.size()] == '/') {
      move.to = std::string(newFolder) + std::string(to.substr(oldFolder.size()));
    }
  }
}

std::vector<Error> StagedMoves::undo(OnFailure onFailure) noexcept {
  std::vector<Error> failures;
  for (auto move = moves_.rbegin(); move != moves_.rend(); ++move) {
    try {
      moveItem(move->to, move->from);
    } catch (const Error& error) {
      failures.push_back(error);
    } catch (const std::exception& error) {
      failures.push_back(Error::application(0, error.what()));
    }
    if (!failures.empty() && onFailure == OnFailure::stopAtFirst) break;
  }
  moves_.clear();
  return failures;
}

}  // namespace stowpad::fs
