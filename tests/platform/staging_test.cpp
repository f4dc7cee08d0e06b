// StagedMoves and StagingFolder: undo as a value, under injected faults.
#include <gtest/gtest.h>

#include <sys/stat.h>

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
  try {
    moves.move(dir / "a", dir / "b");
    FAIL();
  } catch (const Error& error) {
    EXPECT_TRUE(error.is(FileErrorKind::writeFileExists)) << error.description();
  }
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
    EXPECT_EQ(moves.size(), 1u);
  }
  EXPECT_EQ(testing::readFile(dir / "a"), "A");
  EXPECT_FALSE(exists(dir / "b"));
  EXPECT_EQ(testing::readFile(dir / "taken"), "T");

  // A link whose name came to hold another file meanwhile is left alone, and said so.
  fs::StagedMoves moves;
  moves.link(dir / "a", dir / "b");
  std::filesystem::remove(dir / "b");
  testing::writeFile(dir / "b", "other");
  const std::vector<Error> failures = moves.undo();
  ASSERT_EQ(failures.size(), 1u);
  EXPECT_TRUE(failures[0].is(FileErrorKind::writeFileExists)) << failures[0].description();
  EXPECT_EQ(testing::readFile(dir / "b"), "other");
  EXPECT_EQ(testing::readFile(dir / "a"), "A");
}

TEST(StagedMovesTest, ReportsEveryFailedMoveBackOrStopsAtTheFirst) {
  for (const auto policy : {fs::StagedMoves::OnFailure::continueWithOthers, fs::StagedMoves::OnFailure::stopAtFirst}) {
    TempDir dir;
    for (const char* name : {"1", "2", "3"}) testing::writeFile(dir / name, name);
    fs::StagedMoves moves;
    for (const char* name : {"1", "2", "3"}) moves.move(dir / name, dir / (std::string(name) + ".moved"));
    // Someone takes the old names of "3" and "1": those two cannot go back.
    testing::writeFile(dir / "3", "other");
    testing::writeFile(dir / "1", "other");
    const std::vector<Error> failures = moves.undo(policy);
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
    EXPECT_EQ(fs::lastComponent(discarded).size(), 6u + 36u);
    testing::writeFile(fs::join(discarded, "inner/file"), "x");
  }
  EXPECT_FALSE(exists(discarded));

  {
    fs::StagingFolder staging(dir.path(), ".Work-");
    testing::writeFile(fs::join(staging.path(), "file"), "x");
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
    EXPECT_TRUE(exists(path));
  }
  EXPECT_FALSE(exists(path));
  EXPECT_EQ(fs::listDirectory(dir.path()), std::vector<std::string>{"result"});
}

// A staged operation under every injected fault: either complete, or the tree is as
// it was, with no staging folder left.
TEST(StagingTest, EveryFaultLeavesTheTreeAsItWas) {
  TempDir dir;
  const auto prepare = [&] {
    std::filesystem::remove_all(dir / "tree");
    testing::writeFile(dir / "tree/a", "A");
    testing::writeFile(dir / "tree/sub/b", "B");
  };
  const auto run = [&] {
    fs::StagingFolder staging(dir / "tree", ".Work-");
    fs::StagedMoves moves;
    moves.move(dir / "tree/a", fs::join(staging.path(), "a"));
    moves.move(dir / "tree/sub/b", fs::join(staging.path(), "b"));
    fs::copyTree(dir / "tree/sub", fs::join(staging.path(), "sub-copy"));
    staging.publish(dir / "tree/done");
    moves.commit();
  };
  const std::size_t fired = testing::forEveryFault(prepare, run, [&](std::size_t n, bool failed) {
    const std::vector<std::string> names = fs::listDirectory(dir / "tree");
    if (failed) {
      EXPECT_EQ(names, (std::vector<std::string>{"a", "sub"})) << "fault " << n;
      EXPECT_EQ(testing::readFile(dir / "tree/a"), "A") << "fault " << n;
      EXPECT_EQ(testing::readFile(dir / "tree/sub/b"), "B") << "fault " << n;
    } else {
      EXPECT_EQ(names, (std::vector<std::string>{"done", "sub"})) << "fault " << n;
      EXPECT_EQ(testing::readFile(dir / "tree/done/b"), "B");
    }
  });
  EXPECT_GE(fired, 5u);
}

}  // namespace
}  // namespace stowpad
