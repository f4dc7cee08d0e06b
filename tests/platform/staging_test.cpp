// StagedMoves and StagingFolder: undo as a value, under injected faults.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>

#include "stowpad/platform/error.hpp"
#include "stowpad/platform/file_system.hpp"
#include "stowpad/platform/staged_moves.hpp"
#include "stowpad/platform/staging_folder.hpp"
#include "support/fault_harness.hpp"
#include "support/temp_dir.hpp"

namespace stowpad {
namespace {

using testing::TempDir;

bool exists(const std::string& path) { return fs::entryFacts(path).has_value(); }

TEST(StagedMovesTest, UndoesUncommittedMovesNewestFirst) {
  TempDir dir;
  testing::writeFile(dir / "a", "A");
  {
    // The inner scope ends before the checks, so the undo done by the destructor has already run
    // when they read the folder. It takes "c" back to "b" first and then "b" back to "a"; in the
    // other order, the first step would find no "b" to move.
    fs::StagedMoves moves;
    moves.move(dir / "a", dir / "b");
    moves.move(dir / "b", dir / "c");  // only a newest-first undo can bring "a" back
  }
  EXPECT_EQ(testing::readFile(dir / "a"), "A");
  EXPECT_FALSE(exists(dir / "b"));
  EXPECT_FALSE(exists(dir / "c"));
}

TEST(StagedMovesTest, CommittedMovesStay) {
  TempDir dir;
  testing::writeFile(dir / "a", "A");
  {
    fs::StagedMoves moves;
    moves.move(dir / "a", dir / "b");
    moves.commit();
  }
  EXPECT_FALSE(exists(dir / "a"));
  EXPECT_EQ(testing::readFile(dir / "b"), "A");
}

TEST(StagedMovesTest, NeverReplacesAndRecordsNothingWhenAMoveFails) {
  TempDir dir;
  testing::writeFile(dir / "a", "A");
  testing::writeFile(dir / "b", "B");
  fs::StagedMoves moves;
  // A plain try block is used because the kind of the error matters, not just that one is thrown.
  // FAIL() leaves the test if the move goes through.
  try {
    moves.move(dir / "a", dir / "b");
    FAIL();
  } catch (const Error& error) {
    EXPECT_TRUE(error.is(FileErrorKind::writeFileExists)) << error.description();
  }
  // Had the failed move been recorded, the undo at the end of the test would try to move the
  // foreign "b" to "a".
  EXPECT_TRUE(moves.empty());
  EXPECT_EQ(testing::readFile(dir / "b"), "B");
}

TEST(StagedMovesTest, LinksAreUndoneOnlyWhileTheyStillNameTheLinkedFile) {
  TempDir dir;
  testing::writeFile(dir / "a", "A");
  testing::writeFile(dir / "taken", "T");
  {
    fs::StagedMoves moves;
    moves.link(dir / "a", dir / "b");
    EXPECT_THROW(moves.link(dir / "a", dir / "taken"), Error);  // never replaces
    // The count shows that the refused link was not recorded; otherwise the undo could take away
    // "taken", which this object never made.
    EXPECT_EQ(moves.size(), 1u);
  }
  EXPECT_EQ(testing::readFile(dir / "a"), "A");
  EXPECT_FALSE(exists(dir / "b"));
  EXPECT_EQ(testing::readFile(dir / "taken"), "T");

  // A link whose name came to hold another file meanwhile is left alone, and said so.
  fs::StagedMoves moves;
  moves.link(dir / "a", dir / "b");
  // The name is removed first so that the write below makes a new file instead of writing into the
  // one "b" shares with "a". undo() is then called directly because its return value carries the
  // failures, which a destructor cannot hand back.
  std::filesystem::remove(dir / "b");
  testing::writeFile(dir / "b", "other");
  const std::vector<Error> failures = moves.undo();
  ASSERT_EQ(failures.size(), 1u);
  EXPECT_TRUE(failures[0].is(FileErrorKind::writeFileExists)) << failures[0].description();
  EXPECT_EQ(testing::readFile(dir / "b"), "other");
  EXPECT_EQ(testing::readFile(dir / "a"), "A");
}

TEST(StagedMovesTest, ReportsEveryFailedMoveBackOrStopsAtTheFirst) {
  // The undo goes "3", "2", "1". Continuing, "3" fails, "2" comes back and "1" fails, which makes
  // two failures. Stopping at the first, "3" fails and neither "2" nor "1" is tried, which makes
  // one.
  for (const auto policy : {fs::StagedMoves::OnFailure::continueWithOthers, fs::StagedMoves::OnFailure::stopAtFirst}) {
    TempDir dir;
    for (const char* name : {"1", "2", "3"}) testing::writeFile(dir / name, name);
    fs::StagedMoves moves;
    for (const char* name : {"1", "2", "3"}) moves.move(dir / name, dir / (std::string(name) + ".moved"));
    // Someone takes the old names of "3" and "1": those two cannot go back.
    testing::writeFile(dir / "3", "other");
    testing::writeFile(dir / "1", "other");
    const std::vector<Error> failures = moves.undo(policy);
    // The record is emptied under both policies, even for moves that could not be taken back, so a
    // later undo does not try them again.
    EXPECT_TRUE(moves.empty());
    if (policy == fs::StagedMoves::OnFailure::continueWithOthers) {
      EXPECT_EQ(failures.size(), 2u);
      EXPECT_EQ(testing::readFile(dir / "2"), "2");  // the one in between still came back
    } else {
      EXPECT_EQ(failures.size(), 1u);
      EXPECT_TRUE(exists(dir / "2.moved"));  // the undo stopped at "3"
    }
    EXPECT_TRUE(exists(dir / "3.moved"));
    EXPECT_TRUE(exists(dir / "1.moved"));
  }
}

TEST(StagedMovesTest, FollowsAFolderThatWasMovedAsAWhole) {
  TempDir dir;
  testing::writeFile(dir / "a", "A");
  ::mkdir((dir / "stage").c_str(), 0755);
  fs::StagedMoves moves;
  moves.move(dir / "a", dir / "stage/a");
  // The recorded destination "stage/a" now lies at "trash/a". The folder has already been moved
  // when relocate() is called, so that call just has to correct the record; without it the undo
  // would look for the file under "stage", which is gone.
  fs::moveItem(dir / "stage", dir / "trash");
  moves.relocate(dir / "stage", dir / "trash");
  EXPECT_TRUE(moves.undo().empty());
  EXPECT_EQ(testing::readFile(dir / "a"), "A");
}

TEST(StagingFolderTest, RemovedWithContentUnlessPublishedOrKept) {
  TempDir dir;
  std::string discarded;
  {
    fs::StagingFolder staging(dir.path(), ".Work-");
    discarded = staging.path();
    EXPECT_EQ(std::string(fs::lastComponent(discarded)).substr(0, 6), ".Work-");
    // Six characters of prefix are followed by the 36 of a UUID's text, the same form of name that
    // the stale-folder test below expects to be swept.
    EXPECT_EQ(fs::lastComponent(discarded).size(), 6u + 36u);
    testing::writeFile(fs::join(discarded, "inner/file"), "x");
  }
  EXPECT_FALSE(exists(discarded));

  {
    fs::StagingFolder staging(dir.path(), ".Work-");
    testing::writeFile(fs::join(staging.path(), "file"), "x");
    // Publishing gives the folder its final name, and the destructor at the end of this scope must
    // then leave the content alone.
    staging.publish(dir / "result");
  }
  EXPECT_EQ(testing::readFile(dir / "result/file"), "x");

  std::string kept;
  {
    fs::StagingFolder staging(dir.path(), ".Work-");
    kept = staging.path();
    staging.keep();
  }
  EXPECT_TRUE(exists(kept));
}

TEST(StagingFolderTest, PublishNeverReplacesAndLeavesNothingOnFailure) {
  TempDir dir;
  ::mkdir((dir / "result").c_str(), 0755);
  std::string path;
  {
    fs::StagingFolder staging(dir.path(), ".Work-");
    path = staging.path();
    EXPECT_THROW(staging.publish(dir / "result"), Error);
    // A failed publish leaves the folder in place under its staging name, so the caller could
    // still use it; it goes when the scope ends, which the checks below confirm.
    EXPECT_TRUE(exists(path));
  }
  EXPECT_FALSE(exists(path));
  EXPECT_EQ(fs::listDirectory(dir.path()), std::vector<std::string>{"result"});
}

// The names removeStale() found, with whether each was removed.
std::vector<std::pair<std::string, bool>> sweep(const std::string& parent, std::string_view prefix) {
  std::vector<std::pair<std::string, bool>> found;
  fs::StagingFolder::removeStale(parent, prefix, [&](const fs::StagingFolder::Stale& stale) {
    // An empty failure means the folder was removed, so the second value is true on success.
    found.emplace_back(std::string(fs::lastComponent(stale.path)), !stale.failure);
  });
  return found;
}

TEST(StagingFolderTest, RemovesStaleFoldersOfItsKindOnlyAndNeverFollowsLinks) {
  TempDir dir;
  const std::string uuid = "0A1B2C3D-0000-4000-8000-00000000ABCD";
  testing::writeFile(dir / "outside/file", "kept");
  const std::string stale = ".Stowpad-" + uuid;
  testing::writeFile(dir / (stale + "/Files/half"), "half");
  std::filesystem::create_symlink(dir / "outside/file", dir / (stale + "/Files/link"));
  std::filesystem::create_directory_symlink(dir / "outside", dir / (stale + "/folder-link"));
  // The digits may be lower case too. The last digit differs from that of the first UUID, so the
  // two names stay distinct even where the file system ignores case.
  const std::string lowerCase = ".Stowpad-0a1b2c3d-0000-4000-8000-00000000abce";
  testing::writeFile(dir / (lowerCase + "/x"), "x");
  // Names of other kinds, a link and a plain file of this kind's name: all stay.
  const std::vector<std::string> others = {".Stowpad-migration-" + uuid, ".Stowpad-export-" + uuid,
                                           ".Stowpad-" + uuid + ".tmp", "Stowpad-" + uuid, ".Stowpad-not-a-uuid"};
  // Each of these is a real folder with content, so it can be spared for its name alone: the whole
  // name must be the prefix followed by a UUID and nothing else. ".Stowpad-migration-" also begins
  // with the prefix, but what follows is no UUID.
  for (const std::string& name : others) testing::writeFile(dir / (name + "/x"), "x");
  const std::string linkName = ".Stowpad-0A1B2C3D-0000-4000-8000-00000000ABCF";
  std::filesystem::create_directory_symlink(dir / "outside", dir / linkName);
  const std::string fileName = ".Stowpad-0A1B2C3D-0000-4000-8000-00000000ABD0";
  testing::writeFile(dir / fileName, "a file, not a staging folder");

  auto found = sweep(dir.path(), ".Stowpad-");
  // Sorting makes the comparison independent of the order in which the folder is listed. The
  // upper-case name comes first, since 'A' sorts before 'a'.
  std::sort(found.begin(), found.end());
  EXPECT_EQ(found, (std::vector<std::pair<std::string, bool>>{{stale, true}, {lowerCase, true}}));
  EXPECT_FALSE(exists(dir / stale));
  EXPECT_FALSE(exists(dir / lowerCase));
  for (const std::string& name : others) EXPECT_TRUE(exists(dir / (name + "/x"))) << name;
  EXPECT_TRUE(exists(dir / linkName));
  EXPECT_TRUE(exists(dir / fileName));
  EXPECT_EQ(testing::readFile(dir / "outside/file"), "kept");
}

TEST(StagingFolderTest, AFolderHeldByALiveOwnerIsNotStale) {
  TempDir dir;
  fs::StagingFolder held(dir.path(), ".Work-");
  testing::writeFile(fs::join(held.path(), "inner"), "in use");
  // The sweep runs in the very process that holds the folder, so being the owner's own process
  // must not make the folder count as stale.
  EXPECT_TRUE(sweep(dir.path(), ".Work-").empty());
  EXPECT_EQ(testing::readFile(fs::join(held.path(), "inner")), "in use");

  // Held by another process: taken only once that process is gone.
  std::filesystem::create_directories(dir / "other");
  // The pipe tells the parent when the child's staging folder exists; a sweep before that would
  // find nothing and prove nothing.
  int ready[2];
  ASSERT_EQ(::pipe(ready), 0);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  // The child leaves through _exit() or a signal, never by returning, so it does not run the
  // destructors of its copies of "dir" and "held" or carry on with the remaining tests.
  if (child == 0) {
    fs::StagingFolder staging(dir / "other", ".Work-");
    const char byte = 1;
    if (::write(ready[1], &byte, 1) != 1) ::_exit(1);
    ::pause();
    ::_exit(0);
  }
  ::close(ready[1]);
  char byte = 0;
  // The parent has closed its own writing end, so if the child dies early this read returns 0 and
  // the test fails instead of waiting forever.
  ASSERT_EQ(::read(ready[0], &byte, 1), 1);
  ::close(ready[0]);
  EXPECT_TRUE(sweep(dir / "other", ".Work-").empty());
  EXPECT_EQ(fs::listDirectory(dir / "other").size(), 1u);
  ::kill(child, SIGKILL);
  ::waitpid(child, nullptr, 0);
  // SIGKILL gives the child no chance to run its destructor, and waitpid() returns once it has
  // ended. The folder is therefore left without an owner, and this sweep must remove it.
  EXPECT_EQ(sweep(dir / "other", ".Work-").size(), 1u);
  EXPECT_TRUE(fs::listDirectory(dir / "other").empty());
}

// A staged operation under every injected fault: either complete, or the tree is as
// it was, with no staging folder left.
TEST(StagingTest, EveryFaultLeavesTheTreeAsItWas) {
  TempDir dir;
  const auto prepare = [&] {
    // Starting from nothing keeps the leftovers of one run out of the next.
    std::filesystem::remove_all(dir / "tree");
    testing::writeFile(dir / "tree/a", "A");
    testing::writeFile(dir / "tree/sub/b", "B");
  };
  const auto run = [&] {
    fs::StagingFolder staging(dir / "tree", ".Work-");
    // This must be declared after the staging folder. Destructors run in reverse order, so on a
    // fault the files are moved back out before the folder is removed with its content; the other
    // way round, "a" and "b" would be deleted with it.
    fs::StagedMoves moves;
    moves.move(dir / "tree/a", fs::join(staging.path(), "a"));
    moves.move(dir / "tree/sub/b", fs::join(staging.path(), "b"));
    fs::copyTree(dir / "tree/sub", fs::join(staging.path(), "sub-copy"));
    // The commit comes last because a failed publish must still have its moves undone. Nothing
    // that can fail belongs between the two calls, as the recorded destinations still name the
    // staging path that publishing has just changed.
    staging.publish(dir / "tree/done");
    moves.commit();
  };
  const std::size_t fired = testing::forEveryFault(prepare, run, [&](std::size_t n, bool failed) {
    const std::vector<std::string> names = fs::listDirectory(dir / "tree");
    if (failed) {
      // Comparing the full listing also shows that neither a staging folder nor a partial "done"
      // is left.
      EXPECT_EQ(names, (std::vector<std::string>{"a", "sub"})) << "fault " << n;
      EXPECT_EQ(testing::readFile(dir / "tree/a"), "A") << "fault " << n;
      EXPECT_EQ(testing::readFile(dir / "tree/sub/b"), "B") << "fault " << n;
    } else {
      EXPECT_EQ(names, (std::vector<std::string>{"done", "sub"})) << "fault " << n;
      EXPECT_EQ(testing::readFile(dir / "tree/done/b"), "B");
    }
  });
  // The lower bound keeps the test from passing when hardly any fault was injected.
  EXPECT_GE(fired, 5u);
}

}  // namespace
}  // namespace stowpad
