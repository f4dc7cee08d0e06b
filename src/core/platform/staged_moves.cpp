#include "stowpad/platform/staged_moves.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "stowpad/platform/file_system.hpp"

namespace stowpad::fs {

namespace {

// Undoing a link: the name goes only while it still names the linked file.
template <typename Move>
void unlinkIfSame(const Move& move) {
  struct stat facts {};
  if (::lstat(move.to.c_str(), &facts) != 0) {
    if (errno == ENOENT) return;  // gone already
    throw Error::posix(errno, move.to);
  }
  if (facts.st_dev != move.device || facts.st_ino != move.inode) throw Error::file(FileErrorKind::writeFileExists, move.to);
  removeItem(move.to);
}

}  // namespace

StagedMoves::~StagedMoves() { undo(); }

void StagedMoves::makeRoomForOne() {
  // Doubling: reserving one more each time would copy the whole record every time.
  if (moves_.size() == moves_.capacity()) moves_.reserve(std::max<std::size_t>(16, 2 * moves_.capacity()));
}

void StagedMoves::move(const std::string& from, const std::string& to) {
  makeRoomForOne();  // recording cannot fail once the move is made
  moveItem(from, to);
  moves_.push_back({from, to});
}

void StagedMoves::link(const std::string& from, const std::string& to, const struct stat* fromFacts) {
  makeRoomForOne();  // recording cannot fail once the link is made
  linkNoReplace(from, to);
  if (fromFacts != nullptr) {
    // Should `from` have been replaced meanwhile, undo finds another file at `to` and
    // leaves it: the error errs towards keeping a name.
    moves_.push_back({from, to, true, fromFacts->st_dev, fromFacts->st_ino});
    return;
  }
  struct stat facts {};
  if (::lstat(to.c_str(), &facts) != 0) {
    const int error = errno;
    ::unlink(to.c_str());
    throw Error::posix(error, to);
  }
  moves_.push_back({from, to, true, facts.st_dev, facts.st_ino});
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
      if (move->linked) unlinkIfSame(*move);
      else moveItem(move->to, move->from);
    } catch (const Error& error) {
      failures.push_back(error);
    } catch (const std::exception& error) {
      failures.push_back(Error::application(ApplicationErrorCode::unexpected, error.what()));
    }
    if (!failures.empty() && onFailure == OnFailure::stopAtFirst) break;
  }
  moves_.clear();
  return failures;
}

}  // namespace stowpad::fs
