// stowpadctl's guards as a separate process: the bounded wait for another writer,
// refusing to add a folder that holds the library, check and check --repair (against
// a real freedesktop trash below XDG_DATA_HOME), and a clean-up failure reported on
// standard error.
#include <filesystem>
#include <set>

#include <gtest/gtest.h>

#include "stowpad/platform/freedesktop_trash.hpp"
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

// Puts a library into an awkward state, runs a command on it and compares the JSON answer, the
// exit status and what is then on disk. Every run gets the fixture's library and a data folder
// below the same temporary folder, so items trashed by a repair land where the tests can look. The
// general helper demands success, while the one for checks accepts an unclean library provided
// that the status and the message on standard error agree with the answer. Tests that expect a
// refusal, or look at the raw output, use the plain runner. Locks, links and immutable flags are
// set by the test process itself before the command starts.
class CtlGuardsTest : public ::testing::Test {
 protected:
  ProcessOutcome ctl(std::vector<std::string> arguments, const std::map<std::string, std::string>& environment = {}) {
    arguments.insert(arguments.begin(), {STOWPADCTL_PATH, "--library", root});
    std::map<std::string, std::string> all{{"XDG_DATA_HOME", dir / "data"}};
    // Inserting into a map keeps the keys already there, so a caller can add variables but cannot
    // replace XDG_DATA_HOME.
    all.insert(environment.begin(), environment.end());
    return runProcess(std::move(arguments), dir.path(), all);
  }

  // Standard error is shown when the status is wrong but may hold text on success.
  Json ok(std::vector<std::string> arguments) {
    const ProcessOutcome outcome = ctl(arguments);
    EXPECT_EQ(outcome.status, 0) << outcome.err;
    return parseJson(outcome.out);
  }

  // check [--repair]: the status says whether the library is (afterwards) clean.
  Json checkRun(std::vector<std::string> arguments) {
    const ProcessOutcome outcome = ctl(arguments);
    const Json answer = parseJson(outcome.out);
    // A repair's answer carries its closing check under "after"; a plain check has "clean" at the
    // top level. The status is judged by whichever describes the final state.
    const Json* after = answer.find("after");
    // A "clean" that is not a boolean counts as not clean.
    const bool clean = (after != nullptr ? after : &answer)->find("clean")->boolValue().value_or(false);
    EXPECT_EQ(outcome.status, clean ? 0 : 1) << outcome.err;
    if (!clean) {
      EXPECT_NE(outcome.err.find("not clean"), std::string::npos) << outcome.err;
    }
    return answer;
  }

  std::string addNote(const std::string& text) { return *ok({"add-text", text}).find("id")->stringValue(); }

  // Adds a file with `content` and returns its record.
  Json addFile(const std::string& name, const std::string& content) {
    // The source lies outside the library; the record's "file" names the stored copy below
    // Originals.
    testing::writeFile(dir / ("incoming/" + name), content);
    return ok({"add-file", dir / ("incoming/" + name), "--kind", "file"});
  }

  // The paths (relative to the root) in one list of a check's answer.
  static std::vector<std::string> pathsIn(const Json& report, const char* list) {
    // Keeps the report's order, so comparing with a vector checks count, paths and order at once.
    std::vector<std::string> paths;
    for (const Json& item : *report.find(list)->arrayValue()) paths.push_back(*item.find("path")->stringValue());
    return paths;
  }

  // Follows from the XDG_DATA_HOME given to each run: the freedesktop home trash is the folder
  // Trash below it.
  std::string trash() const { return dir / "data/Trash"; }

  TempDir dir;
  // One level down in "home", so that a test can offer a parent folder that holds the library. It
  // uses `dir`, which must stay declared first.
  std::string root = dir / "home/library";
};

TEST_F(CtlGuardsTest, AWriterWaitsABoundedTimeForAnotherThenFails) {
  addNote("before");
  const std::string before = testing::readFile(root + "/library.json");
  {
    // Held by the test process until the end of this block; the later addNote("after") needs it
    // released.
    const LibraryLock held = LibraryLock::acquire(root);
    const ProcessOutcome outcome = ctl({"add-text", "blocked"}, {{"STOWPAD_LOCK_WAIT", "0.2"}});
    EXPECT_EQ(outcome.status, 1);
    EXPECT_NE(outcome.err.find("is busy"), std::string::npos) << outcome.err;
    EXPECT_TRUE(outcome.out.empty());
  }
  // The file is the same byte for byte, so the blocked writer changed no record.
  EXPECT_EQ(testing::readFile(root + "/library.json"), before);
  addNote("after");
  // A writer reads the wait; read-only commands take no lock.
  const ProcessOutcome wrong = ctl({"add-text", "late"}, {{"STOWPAD_LOCK_WAIT", "soon"}});
  // The lock is free by now, so the failure comes from the value "soon" alone, and the message has
  // to name the variable.
  EXPECT_EQ(wrong.status, 1);
  EXPECT_NE(wrong.err.find("STOWPAD_LOCK_WAIT"), std::string::npos) << wrong.err;
}

TEST_F(CtlGuardsTest, RefusesToAddAFolderThatHoldsTheLibraryOrLiesInsideIt) {
  addNote("a note");
  // Placed beside "home" and not in it, so it does not show up in the tree recorded next.
  std::filesystem::create_directory_symlink(dir / "home", dir / "home-link");
  // Taken before any attempt and compared after each one, so a partial copy left by a refused
  // command is caught.
  const std::vector<std::string> tree = [&] {
    std::vector<std::string> entries;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(dir / "home")) entries.push_back(entry.path());
    return entries;
  }();
  // The sources name the library's own folder, its parent and grandparent, and the parent again
  // through a link and through "." and "..". Comparing path texts would miss the last two, so the
  // folders must be resolved first.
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
    // Only "home" is listed, because the runs write their captured output into the temporary
    // folder above it.
    for (const auto& entry : std::filesystem::recursive_directory_iterator(dir / "home")) now.push_back(entry.path());
    EXPECT_EQ(now, tree) << "nothing was copied for " << c.source;
  }
  // A file inside the library and a folder beside it are fine.
  testing::writeFile(dir / "home/beside/a.txt", "a");
  // Comes after the loop because the new folder alters the tree that the loop compares with.
  EXPECT_EQ(ctl({"add-file", dir / "home/beside", "--kind", "folder"}).status, 0);
}

TEST_F(CtlGuardsTest, CheckReportsAndRepairMovesUserContentToTheTrash) {
  addNote("kept");
  const Json clean = checkRun({"check"});
  EXPECT_EQ(clean.find("clean")->boolValue(), true);
  testing::writeFile(root + "/Originals/stray.txt", "stray words");
  // Has the shape of a temporary left by an interrupted save: a dot, the file's name, a UUID and
  // ".tmp".
  testing::writeFile(root + "/.library.json.0A1B2C3D-0000-4000-8000-00000000ABCD.tmp", "[]");

  const Json report = checkRun({"check"});
  EXPECT_EQ(report.find("clean")->boolValue(), false);
  ASSERT_EQ(report.find("unreferenced")->arrayValue()->size(), 1u);
  EXPECT_EQ(*report.find("unreferenced")->arrayValue()->at(0).find("path")->stringValue(), "Originals/stray.txt");
  // "stray words" is 11 bytes and the temporary's "[]" is 2; the two kinds are counted apart.
  EXPECT_EQ(report.find("bytes")->find("unreferenced")->integerValue(), 11);
  EXPECT_EQ(report.find("bytes")->find("temporaries")->integerValue(), 2);

  const Json repair = checkRun({"check", "--repair"});
  // Exactly one item is trashed although two were planted: the stray file may be the user's and
  // stays recoverable, while the temporary is deleted and listed under "removed".
  ASSERT_EQ(repair.find("trashed")->arrayValue()->size(), 1u);
  const std::string location = *repair.find("trashed")->arrayValue()->at(0).find("location")->stringValue();
  EXPECT_EQ(location, dir / "data/Trash/files/stray.txt");
  EXPECT_EQ(testing::readFile(location), "stray words");
  EXPECT_EQ(repair.find("removed")->arrayValue()->size(), 1u);
  EXPECT_EQ(repair.find("after")->find("clean")->boolValue(), true);
  // A further run looks at the library afresh and must agree with what the repair said of its own
  // result.
  EXPECT_EQ(checkRun({"check"}).find("clean")->boolValue(), true);

  const ProcessOutcome wrong = ctl({"check", "--fix"});
  EXPECT_EQ(wrong.status, 2);  // a wrong command line
}

TEST_F(CtlGuardsTest, ACleanupFailureAfterASaveIsReportedOnStandardError) {
  addNote("one");
  addNote("two");
  // An immutable folder: even root cannot remove the old copies from it.
  const std::string originals = root + "/Originals";
  // Setting the flag needs both the privilege and a file system that supports it; without either
  // the test is skipped.
  if (runProcess({"/usr/bin/chattr", "+i", originals}, dir.path()).status != 0) {
    GTEST_SKIP() << "this file system has no immutable flag";
  }
  const ProcessOutcome outcome = ctl({"named-boxes"});
  // Taken off before any expectation: while it is set, nothing in the folder can be deleted,
  // neither by the repair below nor when the temporary folder is cleared.
  runProcess({"/usr/bin/chattr", "-i", originals}, dir.path());
  // The failed clean-up is only a warning: the status stays 0 and standard output holds nothing
  // but the answer.
  EXPECT_EQ(outcome.status, 0) << outcome.err;
  EXPECT_EQ(outcome.out, "{}\n");
  EXPECT_NE(outcome.err.find("an old copy could not be removed"), std::string::npos) << outcome.err;
  // The copies left behind must not keep the library from opening in the ordinary way.
  EXPECT_NO_THROW(Library(root, Library::Opening::existingWithFiles));
  // The doubled files are what check then finds, and repair clears.
  const Json report = checkRun({"check"});
  // One for each of the two notes.
  EXPECT_EQ(report.find("duplicates")->arrayValue()->size(), 2u);
  checkRun({"check", "--repair"});
  EXPECT_EQ(checkRun({"check"}).find("clean")->boolValue(), true);
}

TEST_F(CtlGuardsTest, RepairNeverFollowsALinkPlantedInTheTrash) {
  addNote("kept");
  const Json lost = addFile("lost.txt", "the library's own words");
  const std::string file = *lost.find("file")->stringValue();
  // The record stays while its file is gone, which gives the repair a reason to look for that file
  // in the trash.
  std::filesystem::remove(root + "/Originals/" + file);
  // Someone else's folder, holding a file under the lost record's name, reached from
  // the trash through a link whose info file says it came from the library.
  testing::writeFile(dir / ("elsewhere/" + file), "someone else's words");
  const std::string name = "Stowpad-0A1B2C3D-0000-4000-8000-00000000ABCD";
  std::filesystem::create_directories(trash() + "/files");
  std::filesystem::create_directory_symlink(dir / "elsewhere", trash() + "/files/" + name);
  // The info file claims an original path below the library's root, so the planted entry looks
  // like something the library once trashed.
  testing::writeFile(trash() + "/info/" + name + ".trashinfo",
                     "[Trash Info]\nPath=" + fs::FreedesktopTrash::encodePath(root + "/" + name) +
                         "\nDeletionDate=2024-05-05T10:00:00\n");

  // The file stays missing, so the helper expects status 1 and "not clean" here.
  const Json repair = checkRun({"check", "--repair"});
  EXPECT_TRUE(repair.find("restored")->arrayValue()->empty());
  // Still in its own folder, so it was not moved into the library through the link.
  EXPECT_EQ(testing::readFile(dir / ("elsewhere/" + file)), "someone else's words");
  // Checked without following links, so a link put in the file's place would fail as well.
  EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(root + "/Originals/" + file)));
  EXPECT_EQ(pathsIn(*repair.find("after"), "missingFiles"), std::vector<std::string>{"Originals/" + file});
}

TEST_F(CtlGuardsTest, RepairTrashesItemsWhoseNamesAreTooLongForTheTrashAsTheyAre) {
  addNote("kept");
  // 246 bytes and more: NAME.trashinfo would pass 255 bytes.
  const std::string stem = std::string(230, 'a') + "\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9";
  const std::vector<std::string> names = {stem + ".png", stem + "b.png", std::string(250, 'x')};
  for (const std::string& name : names) testing::writeFile(root + "/Originals/" + name, "words of " + name);

  const testing::ProcessOutcome outcome = ctl({"check", "--repair"});
  ASSERT_EQ(outcome.status, 0) << outcome.err;
  EXPECT_EQ(outcome.err, "");
  const Json repair = parseJson(outcome.out);
  EXPECT_EQ(repair.find("after")->find("clean")->boolValue(), true) << outcome.out;
  const auto& trashed = *repair.find("trashed")->arrayValue();
  ASSERT_EQ(trashed.size(), names.size());
  std::set<std::string> trashNames;
  for (const Json& item : trashed) {
    const std::string path = *item.find("path")->stringValue();
    const std::string location = *item.find("location")->stringValue();
    const std::string trashName = std::filesystem::path(location).filename();
    trashNames.insert(trashName);
    // Leaves at most 245 bytes for the name in the trash.
    EXPECT_LE(trashName.size() + std::string(".trashinfo").size(), 255u) << trashName;
    // The ending survives the cut, and the name of 250 times "x" must not gain one.
    EXPECT_EQ(trashName.ends_with(".png"), path.ends_with(".png")) << trashName;
    // Each file's content holds its original name, so two items swapped under their shortened
    // names would be noticed.
    EXPECT_EQ(testing::readFile(location), "words of " + std::string(std::filesystem::path(path).filename()));
    // The info file keeps the full original path, which the shortened name no longer shows.
    EXPECT_EQ(fs::FreedesktopTrash::readInfo(location).path, root + "/" + path);
    // Cut between characters: the answer shows the name as it is, with no U+FFFD.
    EXPECT_EQ(trashName.find("\xEF\xBF\xBD"), std::string::npos) << trashName;
  }
  // A set drops repeats, so equal sizes mean that every item got a name of its own.
  EXPECT_EQ(trashNames.size(), names.size());
}

TEST_F(CtlGuardsTest, ARepairThatCouldNotDoEverythingSaysWhatAndFails) {
  addNote("kept");
  testing::writeFile(root + "/Originals/stray.txt", "stray words");
  // A trash that is not a real folder of the user's is never used.
  testing::writeFile(dir / "elsewhere/Trash/files/.keep", "");
  std::filesystem::create_directories(dir / "data");
  // The link leads to a folder that does have a "files" folder inside, so being a link is what
  // rules it out.
  std::filesystem::create_directory_symlink(dir / "elsewhere/Trash", trash());

  const testing::ProcessOutcome outcome = ctl({"check", "--repair"});
  EXPECT_EQ(outcome.status, 1);
  EXPECT_NE(outcome.err.find("Originals/stray.txt"), std::string::npos) << outcome.err;
  const Json repair = parseJson(outcome.out);
  EXPECT_TRUE(repair.find("trashed")->arrayValue()->empty());
  // With no usable trash the stray file is neither moved nor deleted, and the closing check still
  // lists it.
  EXPECT_EQ(pathsIn(*repair.find("after"), "unreferenced"), std::vector<std::string>{"Originals/stray.txt"});
  EXPECT_EQ(testing::readFile(root + "/Originals/stray.txt"), "stray words");
}

TEST_F(CtlGuardsTest, CheckOpensALibraryWhoseStoredFileWasReplacedByALink) {
  addNote("kept");
  const Json linked = addFile("linked.txt", "the library's own words");
  const std::string stored = root + "/Originals/" + *linked.find("file")->stringValue();
  std::filesystem::remove(stored);
  testing::writeFile(dir / "elsewhere/target.txt", "someone else's words");
  std::filesystem::create_symlink(dir / "elsewhere/target.txt", stored);
  const std::string relative = "Originals/" + *linked.find("file")->stringValue();

  // Shows that the state is one the ordinary opening rejects; check has to open the library all
  // the same to report on it.
  EXPECT_THROW(Library::readExisting(root), Error) << "the ordinary opening refuses it";
  const Json report = checkRun({"check"});
  // The same path appears in both lists: the record lacks its regular file, and the link in that
  // place belongs to no record.
  EXPECT_EQ(pathsIn(report, "missingFiles"), std::vector<std::string>{relative});
  EXPECT_EQ(pathsIn(report, "unreferenced"), std::vector<std::string>{relative});

  const Json repair = checkRun({"check", "--repair"});
  ASSERT_EQ(repair.find("trashed")->arrayValue()->size(), 1u);
  const std::string location = *repair.find("trashed")->arrayValue()->at(0).find("location")->stringValue();
  // is_symlink looks at the entry itself, so a copy of the target's content in the trash would
  // fail.
  EXPECT_TRUE(std::filesystem::is_symlink(location)) << "the link itself went to the trash";
  EXPECT_EQ(testing::readFile(dir / "elsewhere/target.txt"), "someone else's words");
  EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(stored)));
  // Trashing the link does not bring back the lost file, so the library stays unclean and the
  // repair ends with status 1.
  EXPECT_EQ(pathsIn(*repair.find("after"), "missingFiles"), std::vector<std::string>{relative});
  EXPECT_TRUE(pathsIn(*repair.find("after"), "unreferenced").empty());
}

}  // namespace
}  // namespace stowpad
