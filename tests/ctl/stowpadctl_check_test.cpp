// stowpadctl's guards as a separate process: the bounded wait for another writer,
// refusing to add a folder that holds the library, check and check --repair, and a
// clean-up failure reported on standard error.
#include <filesystem>

#include <gtest/gtest.h>

#include "stowpad/platform/json.hpp"
#include "stowpad/store/library.hpp"
#include "stowpad/store/library_lock.hpp"
#include "support/process.hpp"
#include "support/temp_dir.hpp"

namespace stowpad {
namespace {

using testing::ProcessOutcome;
using testing::runProcess;
using testing::TempDir;

class CtlGuardsTest : public ::testing::Test {
 protected:
  ProcessOutcome ctl(std::vector<std::string> arguments, const std::map<std::string, std::string>& environment = {}) {
    arguments.insert(arguments.begin(), {STOWPADCTL_PATH, "--library", root});
    std::map<std::string, std::string> all{{"XDG_DATA_HOME", dir / "data"}};
    all.insert(environment.begin(), environment.end());
    return runProcess(std::move(arguments), dir.path(), all);
  }

  Json ok(std::vector<std::string> arguments) {
    const ProcessOutcome outcome = ctl(arguments);
    EXPECT_EQ(outcome.status, 0) << outcome.err;
    return parseJson(outcome.out);
  }

  std::string addNote(const std::string& text) { return *ok({"add-text", text}).find("id")->stringValue(); }

  TempDir dir;
  std::string root = dir / "home/library";
};

TEST_F(CtlGuardsTest, AWriterWaitsABoundedTimeForAnotherThenFails) {
  addNote("before");
  const std::string before = testing::readFile(root + "/library.json");
  {
    const LibraryLock held = LibraryLock::acquire(root);
    const ProcessOutcome outcome = ctl({"add-text", "blocked"}, {{"STOWPAD_LOCK_WAIT", "0.2"}});
    EXPECT_EQ(outcome.status, 1);
    EXPECT_NE(outcome.err.find("is busy"), std::string::npos) << outcome.err;
    EXPECT_TRUE(outcome.out.empty());
  }
  EXPECT_EQ(testing::readFile(root + "/library.json"), before);
  addNote("after");
  // A writer reads the wait; read-only commands take no lock.
  const ProcessOutcome wrong = ctl({"add-text", "late"}, {{"STOWPAD_LOCK_WAIT", "soon"}});
  EXPECT_EQ(wrong.status, 1);
  EXPECT_NE(wrong.err.find("STOWPAD_LOCK_WAIT"), std::string::npos) << wrong.err;
}

TEST_F(CtlGuardsTest, RefusesToAddAFolderThatHoldsTheLibraryOrLiesInsideIt) {
  addNote("a note");
  std::filesystem::create_directory_symlink(dir / "home", dir / "home-link");
  const std::vector<std::string> tree = [&] {
    std::vector<std::string> entries;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(dir / "home")) entries.push_back(entry.path());
    return entries;
  }();
  const struct {
    std::string source;
    const char* says;
  } cases[] = {
      {root, "holds the library"},
      {dir / "home", "holds the library"},
      {dir.path(), "holds the library"},
      {dir / "home-link", "holds the library"},
      {dir / "home/./library/..", "holds the library"},
      {root + "/Originals", "lies inside the library"},
  };
  for (const auto& c : cases) {
    const ProcessOutcome outcome = ctl({"add-file", c.source, "--kind", "folder"});
    EXPECT_EQ(outcome.status, 1) << c.source;
    EXPECT_NE(outcome.err.find(c.says), std::string::npos) << c.source << ": " << outcome.err;
    std::vector<std::string> now;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(dir / "home")) now.push_back(entry.path());
    EXPECT_EQ(now, tree) << "nothing was copied for " << c.source;
  }
  // A file inside the library and a folder beside it are fine.
  testing::writeFile(dir / "home/beside/a.txt", "a");
  EXPECT_EQ(ctl({"add-file", dir / "home/beside", "--kind", "folder"}).status, 0);
}

TEST_F(CtlGuardsTest, CheckReportsAndRepairMovesUserContentToTheTrash) {
  addNote("kept");
  const Json clean = ok({"check"});
  EXPECT_EQ(clean.find("clean")->boolValue(), true);
  testing::writeFile(root + "/Originals/stray.txt", "stray words");
  testing::writeFile(root + "/.library.json.0A1B2C3D-0000-4000-8000-00000000ABCD.tmp", "[]");

  const Json report = ok({"check"});
  EXPECT_EQ(report.find("clean")->boolValue(), false);
  ASSERT_EQ(report.find("unreferenced")->arrayValue()->size(), 1u);
  EXPECT_EQ(*report.find("unreferenced")->arrayValue()->at(0).find("path")->stringValue(), "Originals/stray.txt");
  EXPECT_EQ(report.find("bytes")->find("unreferenced")->integerValue(), 11);
  EXPECT_EQ(report.find("bytes")->find("temporaries")->integerValue(), 2);

  const Json repair = ok({"check", "--repair"});
  ASSERT_EQ(repair.find("trashed")->arrayValue()->size(), 1u);
  const std::string location = *repair.find("trashed")->arrayValue()->at(0).find("location")->stringValue();
  EXPECT_EQ(location, dir / "data/Trash/files/stray.txt");
  EXPECT_EQ(testing::readFile(location), "stray words");
  EXPECT_EQ(repair.find("removed")->arrayValue()->size(), 1u);
  EXPECT_EQ(repair.find("after")->find("clean")->boolValue(), true);
  EXPECT_EQ(ok({"check"}).find("clean")->boolValue(), true);

  const ProcessOutcome wrong = ctl({"check", "--fix"});
  EXPECT_EQ(wrong.status, 2);  // a wrong command line
}

TEST_F(CtlGuardsTest, ACleanupFailureAfterASaveIsReportedOnStandardError) {
  addNote("one");
  addNote("two");
  // An immutable folder: even root cannot remove the old copies from it.
  const std::string originals = root + "/Originals";
  if (runProcess({"/usr/bin/chattr", "+i", originals}, dir.path()).status != 0) {
    GTEST_SKIP() << "this file system has no immutable flag";
  }
  const ProcessOutcome outcome = ctl({"named-boxes"});
  runProcess({"/usr/bin/chattr", "-i", originals}, dir.path());
  EXPECT_EQ(outcome.status, 0) << outcome.err;
  EXPECT_EQ(outcome.out, "{}\n");
  EXPECT_NE(outcome.err.find("an old copy could not be removed"), std::string::npos) << outcome.err;
  EXPECT_NO_THROW(Library::openExisting(root));
  // The doubled files are what check then finds, and repair clears.
  const Json report = ok({"check"});
  EXPECT_EQ(report.find("duplicates")->arrayValue()->size(), 2u);
  ok({"check", "--repair"});
  EXPECT_EQ(ok({"check"}).find("clean")->boolValue(), true);
}

}  // namespace
}  // namespace stowpad
