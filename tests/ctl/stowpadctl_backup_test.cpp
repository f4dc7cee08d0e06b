// stowpadctl backup export, restore and size, run as a separate process.
#include <fcntl.h>
#include <pty.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>

#include <gtest/gtest.h>

#include "stowpad/backup/material_backup.hpp"
#include "stowpad/platform/json.hpp"
#include "stowpad/store/library.hpp"
#include "support/temp_dir.hpp"

// Drives the backup commands end to end: notes and files go into a library below a temporary
// folder, a command runs, and its exit status, output and effect on disk are compared. The
// fixture's helpers build on one another: the plain runner captures the status and both streams,
// the strict one also demands success with nothing on standard error, and the note helper takes
// the new id from the JSON printed. Runs expected to fail or warn use the plain runner. The
// progress test starts its own child on a pseudo-terminal, because output sent to files shows no
// progress line.
extern char** environ;

namespace stowpad {
namespace {

using testing::TempDir;
using testing::writeFile;
namespace fsys = std::filesystem;

struct Outcome {
  // The exit code, or -1 when the process did not exit by itself, for example when a signal ended
  // it.
  int status;
  std::string out;
  std::string err;
};

class StowpadctlBackupTest : public ::testing::Test {
 protected:
  // Runs stowpadctl with the library option before `arguments`; standard output and
  // error go to files (so stderr is no terminal and shows no progress line).
  Outcome ctl(std::vector<std::string> arguments) {
    // A test that passes a --library of its own gets it after this one on the command line.
    arguments.insert(arguments.begin(), {STOWPADCTL_PATH, "--library", root});
    // These pointers lead into the strings of `arguments`, which must not change or go away before
    // the spawn; the null pointer ends the list.
    std::vector<char*> argv;
    for (auto& a : arguments) argv.push_back(a.data());
    argv.push_back(nullptr);
    const std::string outPath = dir / "stdout";
    const std::string errPath = dir / "stderr";
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Truncating on opening keeps the output of an earlier run in the same test out of this one's.
    posix_spawn_file_actions_addopen(&actions, 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&actions, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    pid_t pid = 0;
    EXPECT_EQ(posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ), 0);
    posix_spawn_file_actions_destroy(&actions);
    int status = 0;
    ::waitpid(pid, &status, 0);
    // The files are read after the wait, when the child has written everything. The exit code has
    // a meaning only if WIFEXITED holds.
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, testing::readText(outPath), testing::readText(errPath)};
  }

  // Expectations here do not stop the test, so the output is returned even after a failed run. A
  // warning on standard error fails the test although the status is 0.
  std::string ok(std::vector<std::string> arguments) {
    const Outcome run = ctl(arguments);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "");
    return run.out;
  }

  std::string addNote(const std::string& text) {
    return *parseJson(ok({"add-text", text})).find("id")->stringValue();
  }

  // Must stay declared before `root`, whose initializer uses it: members are initialized in order
  // of declaration.
  TempDir dir;
  std::string root = dir / "library";
};

TEST_F(StowpadctlBackupTest, ExportsRestoresAndMeasures) {
  addNote("one");
  addNote("two/2");
  writeFile(dir / "in/folder/a", "abc");
  writeFile(dir / "in/folder/b", "abcde");
  ok({"add-file", dir / "in/folder"});  // a folder is a file

  // Bytes are 3 + 5 for the notes and 3 + 5 for the folder's two files, 16 in all. The folder
  // counts as one capture but two files, hence 3 captures and 4 files.
  EXPECT_EQ(ok({"backup", "export", dir / "backup"}), "{\"bytes\":16,\"captures\":3,\"files\":4}\n");
  const std::string restored = dir / "restored";
  // The expected path goes through the JSON writer too, so a temporary path that needs escaping
  // still compares equal.
  EXPECT_EQ(ok({"backup", "restore", dir / "backup", restored}),
            "{\"items\":3,\"root\":" + writeJson(Json(restored), JsonKeyOrder::sorted) + "}\n");
  // Opened in this process, so the count comes from the restored library itself and not from the
  // command's answer.
  const Library library(restored, Library::Opening::existingWithFiles);
  EXPECT_EQ(library.items().size(), 3u);
  // Size also takes a plain folder that is no library: 3 + 5 bytes.
  EXPECT_EQ(ok({"backup", "size", dir / "in"}), "{\"bytes\":8}\n");
  EXPECT_EQ(ok({"backup", "size", restored}),
            "{\"bytes\":" + std::to_string(MaterialBackup::byteCount(restored)) + "}\n");
}

TEST_F(StowpadctlBackupTest, ExportsTheNamedMaterialsInTheOrderGiven) {
  const std::string first = addNote("first");
  const std::string second = addNote("second");
  addNote("third");
  // The ids are given in the reverse of the order they were added. The bytes are 6 for "second"
  // and 5 for "first"; "third" is left out.
  EXPECT_EQ(ok({"backup", "export", dir / "backup", second, first}), "{\"bytes\":11,\"captures\":2,\"files\":2}\n");
  const Json manifest = parseJson(testing::readText(dir / "backup/Stowpad-backup.json"));
  const auto& captures = *manifest.find("captures")->arrayValue();
  // Stops the test here on a wrong count, since the next lines index the list.
  ASSERT_EQ(captures.size(), 2u);
  EXPECT_EQ(*captures[0].find("id")->stringValue(), second);
  EXPECT_EQ(*captures[1].find("id")->stringValue(), first);
}

TEST_F(StowpadctlBackupTest, FailuresPrintTheDescriptionAndWriteNothing) {
  const std::string id = addNote("note");
  const struct {
    std::vector<std::string> arguments;
    // The path that must not exist afterwards; for size it is the missing source itself.
    std::string destination;
  } cases[] = {
      {{"backup", "export", dir / "a", "6F9619FF-8B86-D011-B42D-00C04FC964FF"}, dir / "a"},  // names no material
      {{"backup", "export", dir / "b", id, id}, dir / "b"},                                  // duplicate id
      {{"backup", "export", root + "/inside"}, root + "/inside"},                            // inside the library
      {{"backup", "restore", dir / "missing", dir / "c"}, dir / "c"},
      {{"backup", "size", dir / "missing"}, dir / "missing"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.arguments.at(1) + " " + c.arguments.at(2));
    const Outcome run = ctl(c.arguments);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out, "");
    // More than one character, so that a bare newline does not pass as a description.
    EXPECT_TRUE(run.err.ends_with("\n") && run.err.size() > 1) << run.err;
    EXPECT_FALSE(fsys::exists(c.destination));
  }
  // The destinations a, b and c have this folder as their parent, so a working folder left beside
  // them would show at this level.
  for (const auto& entry : fsys::directory_iterator(dir.path())) {
    EXPECT_FALSE(entry.path().filename().string().starts_with(".Stowpad-"));
  }
}

TEST_F(StowpadctlBackupTest, RestoreRefusesAFolderInsideTheSelectedLibrary) {
  addNote("note");
  ok({"backup", "export", dir / "backup"});
  // The link lies outside the library but leads into it, so the third destination below looks
  // harmless by name and must be refused for where it really is.
  fsys::create_directory_symlink(root + "/Originals", dir / "into");
  for (const std::string& to : {root + "/restored", root + "/Originals/restored", dir / "into/restored"}) {
    SCOPED_TRACE(to);
    const Outcome run = ctl({"backup", "restore", dir / "backup", to});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, "stowpadctl: backup: Choose a different folder outside the current library.\n");
    // symlink_status does not follow links, so even a dangling link left at the destination would
    // be noticed.
    EXPECT_FALSE(fsys::exists(fsys::symlink_status(to)));
    // Searched in depth, because the parent of a destination is the library's root in one case and
    // Originals in the others.
    for (const auto& entry : fsys::recursive_directory_iterator(root)) {
      EXPECT_FALSE(entry.path().filename().string().starts_with(".Stowpad-")) << entry.path();
    }
  }
  // A library that does not exist yet may be restored where it is selected.
  const Outcome fresh = ctl({"--library", dir / "fresh", "backup", "restore", dir / "backup", dir / "fresh"});
  EXPECT_EQ(fresh.status, 0) << fresh.err;
}

// What an interrupted export or restore left beside its destination goes with the next
// run into the same folder, which names it on standard error; other leftovers stay.
TEST_F(StowpadctlBackupTest, ARerunRemovesWhatAnInterruptedOneLeftAndSaysSo) {
  addNote("note");
  const std::string uuid = "0A1B2C3D-0000-4000-8000-00000000ABCD";
  const std::string out = dir / "out";
  const std::string leftover = out + "/.Stowpad-" + uuid;
  // Shares the prefix ".Stowpad-" with the leftover, so a clean-up that matched the prefix alone
  // would delete it.
  const std::string other = out + "/.Stowpad-migration-" + uuid;  // copy-library's, not a backup's
  writeFile(other + "/kept", "kept");
  // The order matters: the second command restores the backup that the first one writes.
  for (const std::vector<std::string>& arguments :
       {std::vector<std::string>{"backup", "export", out + "/backup"},
        std::vector<std::string>{"backup", "restore", out + "/backup", out + "/restored"}}) {
    SCOPED_TRACE(arguments.at(1));
    // Planted anew in each round, as the run before has removed it. It holds a file in a
    // subfolder, so removing an empty folder would not be enough.
    writeFile(leftover + "/Files/half", "half a copy");
    // Not the strict helper, because a successful run is expected to write to standard error here.
    const Outcome run = ctl(arguments);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_FALSE(fsys::exists(fsys::symlink_status(leftover)));
    EXPECT_NE(run.err.find("removed"), std::string::npos) << run.err;
    EXPECT_NE(run.err.find(leftover), std::string::npos) << run.err;
    EXPECT_EQ(run.err.find(other), std::string::npos) << run.err;
    EXPECT_EQ(testing::readText(other + "/kept"), "kept");
  }
}

// On a terminal, export and restore rewrite one progress line on standard error.
TEST_F(StowpadctlBackupTest, ShowsAProgressLineOnATerminal) {
  addNote("one");
  addNote("two");
  for (const std::vector<std::string>& command :
       {std::vector<std::string>{"backup", "export", dir / "backup"},
        std::vector<std::string>{"backup", "restore", dir / "backup", dir / "restored"}}) {
    // Positions 3 and 4 will hold the command's two words, which the expected line starts with:
    // "backup export" and then "backup restore". The notes of 3 bytes each make its 2 files and 6
    // B.
    std::vector<std::string> arguments = {STOWPADCTL_PATH, "--library", root};
    arguments.insert(arguments.end(), command.begin(), command.end());
    int terminal = -1;
    // The child gets the new terminal as its standard input, output and error; the parent reads
    // the other end.
    const pid_t pid = ::forkpty(&terminal, nullptr, nullptr, nullptr);
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      // execv returns only on failure. _exit then ends the forked copy without running the test
      // program's exit handlers, and 127 fails the status check below.
      std::vector<char*> argv;
      for (auto& a : arguments) argv.push_back(a.data());
      argv.push_back(nullptr);
      ::execv(argv[0], argv.data());
      ::_exit(127);
    }
    std::string screen;
    char buffer[4096];
    // Drained before the wait, since a child blocked on a full terminal buffer would never exit.
    // Once the child's end is closed, Linux reports an error instead of end of file, and both end
    // the loop.
    for (ssize_t got; (got = ::read(terminal, buffer, sizeof buffer)) > 0;) screen.append(buffer, static_cast<std::size_t>(got));
    ::close(terminal);
    int status = 0;
    ::waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << screen;
    // The line every long command draws, named after the command.
    EXPECT_NE(screen.find("\r" + arguments[3] + " " + arguments[4] + ": 2/2 files, 6 B of 6 B, "), std::string::npos)
        << screen;
  }
}

TEST_F(StowpadctlBackupTest, WrongBackupCommandLinesAreUsageErrors) {
  // A malformed id is a usage error with status 2, whereas a well-formed id that names no material
  // fails with status 1 in the test above.
  const std::vector<std::vector<std::string>> cases = {
      {"backup"}, {"backup", "copy"}, {"backup", "export"}, {"backup", "restore", "only-one"},
      {"backup", "size"}, {"backup", "export", "d", "not-a-uuid"},
  };
  for (const auto& arguments : cases) {
    const Outcome run = ctl(arguments);
    EXPECT_EQ(run.status, 2) << arguments.back();
    EXPECT_NE(run.err.find("Try 'stowpadctl backup --help'"), std::string::npos) << run.err;
  }
}

}  // namespace
}  // namespace stowpad
