// LibraryChange: every kind of step put back newest first, moves undone before the
// records, and the staging folder removed unless kept.
#include "core/store/writing/library_change.hpp"

#include <filesystem>

#include <gtest/gtest.h>

#include "store/store_test_support.hpp"
#include "support/materials.hpp"
#include "stowpad/platform/file_system.hpp"

namespace stowpad {
namespace {

using testing::readText;
using testing::TempDir;
using testing::writeText;

// Drives LibraryChange against a plain vector of records, which it edits in place, and compares
// that vector with a copy taken beforehand. Each test makes edits through the change, then ends it
// by an explicit undo, by commit, or by letting its scope close. The final test also moves a real
// file into a staging folder, so disk and records are checked together.
std::vector<Capture> threeRecords() {
  std::vector<Capture> records;
  for (const char* name : {"a", "b", "c"}) records.push_back(testing::note(static_cast<int>(records.size()), name));
  return records;
}

TEST(LibraryChangeTest, UndoPutsEveryKindOfStepBackNewestFirst) {
  std::vector<Capture> records = threeRecords();
  const std::vector<Capture> before = records;
  LibraryChange change(records);
  change.storagePath(0) = "box/a";
  change.record(0).name = "A";       // remembered with the path already changed
  change.record(0).favorite = true;  // remembered once
  change.append(threeRecords().front());
  change.record(3).name = "appended, then changed";
  std::vector<Capture> replacement = records;
  // Leaves a, c and the appended record, so record(1) below is c, not b.
  replacement.erase(replacement.begin() + 1);
  change.replaceAll(std::move(replacement));
  change.record(1).trashed = true;
  ASSERT_EQ(records.size(), 3u);
  // Both positions count in the list as it was before the call: taking out 0 and 2 of three leaves
  // c, the record just marked trashed.
  change.remove({0, 2});
  ASSERT_EQ(records.size(), 1u);
  EXPECT_TRUE(records[0].trashed) << "the one between them stays";
  EXPECT_TRUE(change.undo().empty());
  EXPECT_EQ(records, before);
}

TEST(LibraryChangeTest, RemovedRecordsGoBackToTheirPlaces) {
  std::vector<Capture> records;
  for (int i = 0; i < 8; ++i) {
    for (Capture& capture : threeRecords()) records.push_back(std::move(capture));
  }
  const std::vector<Capture> before = records;
  // Positions ascend and index 24 records (0 to 23): none, the first, the last, both ends, a run,
  // and a scattered set with neighbours 9 and 10.
  const std::vector<std::vector<std::size_t>> removals = {{}, {0}, {23}, {0, 23}, {1, 2, 3}, {5, 9, 10, 17, 22}};
  for (const auto& positions : removals) {
    LibraryChange change(records);
    change.remove(positions);
    ASSERT_EQ(records.size(), before.size() - positions.size());
    std::size_t next = 0;
    // Walks the old list, skipping removed positions, while `kept` counts through the shortened
    // one. For {0, 23}, before[1] must be records[0].
    for (std::size_t i = 0, kept = 0; i < before.size(); ++i) {
      if (next < positions.size() && positions[next] == i) {
        ++next;
        continue;
      }
      ASSERT_EQ(records[kept++], before[i]) << i;
    }
    EXPECT_TRUE(change.undo().empty());
    // Stops at the first mismatch, because the next round starts from this same vector.
    ASSERT_EQ(records, before) << positions.size() << " removed";
  }
}

TEST(LibraryChangeTest, GoingAwayUncommittedUndoesCommittedKeeps) {
  std::vector<Capture> records = threeRecords();
  const std::vector<Capture> before = records;
  {
    LibraryChange change(records);
    change.record(1).name = "changed";
    change.append(threeRecords().front());
  }
  // The change was destroyed at the brace above, with neither commit nor undo called.
  EXPECT_EQ(records, before);
  {
    LibraryChange change(records);
    change.record(1).name = "changed";
    change.commit();
    EXPECT_TRUE(change.undo().empty()) << "nothing left to undo";
  }
  EXPECT_EQ(records[1].name, "changed");
}

TEST(LibraryChangeTest, MovesGoBackAndTheStagingFolderGoesUnlessKept) {
  TempDir dir;
  writeText(dir / "file", "bytes");
  std::vector<Capture> records = threeRecords();
  std::string staged;
  {
    LibraryChange change(records);
    fs::StagingFolder& staging = change.staging(dir.path(), ".staging-");
    // Copied as a string, since the path is still needed after the change is gone.
    staged = staging.path();
    EXPECT_EQ(&change.staging(dir.path(), ".other-"), &staging) << "one staging folder per change";
    change.moves().move(dir / "file", staged + "/file");
    change.record(0).name = "moved";
  }
  // The file must leave the staging folder before that folder is removed, or its bytes would go
  // with it.
  EXPECT_EQ(readText(dir / "file"), "bytes");
  EXPECT_FALSE(fs::entryFacts(staged));
  EXPECT_EQ(records[0].name, "a");
  {
    LibraryChange change(records);
    fs::StagingFolder& staging = change.staging(dir.path(), ".staging-");
    staged = staging.path();
    change.moves().move(dir / "file", staged + "/file");
    change.commit();
    // Commit settles the move, but the folder now holding the file stays only because of this
    // separate call.
    staging.keep();
  }
  EXPECT_EQ(readText(staged + "/file"), "bytes");
}

}  // namespace
}  // namespace stowpad
