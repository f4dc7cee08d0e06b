// stowpadctl as a command-line tool: help, version, usage errors (status 2) as
// distinct from failed operations (status 1), read-only commands that never
// create a library, and answers that cannot be written.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>

#include "ctl_runner.hpp"
#include "stowpad/platform/json.hpp"
#include "stowpad/store/library.hpp"

namespace stowpad {
namespace {

using testing::CtlOutcome;
using testing::TempDir;

// The command names of the overview's "Commands:" list.
std::vector<std::string> listedCommands(const std::string& overview) {
  // The loop reads on from the heading and stops at the first line that isn't indented by two
  // spaces, so text after the list is not taken for commands.
  std::vector<std::string> names;
  // The 11 is the length of "\nCommands:\n", so reading starts on the first line below the
  // heading.
  std::istringstream lines(overview.substr(overview.find("\nCommands:\n") + 11));
  // A name runs from index 2 to the next space. For "  restore ID", find(' ', 2) gives 9, and 9 -
  // 2 takes the 7 letters of "restore". On a line with no further space the count is huge and
  // substr takes the rest.
  std::string line;
  while (std::getline(lines, line) && line.starts_with("  ")) names.push_back(line.substr(2, line.find(' ', 2) - 2));
  return names;
}

// Runs stowpadctl with standard output on `outputFd`; standard error is collected.
CtlOutcome runWithOutput(std::vector<std::string> arguments, int outputFd, const std::string& scratch) {
  // `arguments` is a copy of the caller's list, so the program path can go in front and its
  // strings can supply the writable pointers that argv needs. Those pointers stay valid only while
  // `arguments` is left unchanged.
  arguments.insert(arguments.begin(), STOWPADCTL_PATH);
  std::vector<char*> argv;
  for (auto& argument : arguments) argv.push_back(argument.data());
  argv.push_back(nullptr);
  // Standard error goes to a file, not a pipe, so the child can't block on a full pipe while this
  // process sits in waitpid.
  const std::string errPath = scratch + "/ctl-stderr";
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // dup2 clears close-on-exec on the new descriptor. The callers open theirs with O_CLOEXEC, so
  // the child gets it as descriptor 1 and under no other number.
  posix_spawn_file_actions_adddup2(&actions, outputFd, 1);
  posix_spawn_file_actions_addopen(&actions, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  pid_t pid = 0;
  const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  // posix_spawn returns its error number instead of setting errno. No child exists in this case,
  // so there is nothing to wait for.
  if (spawned != 0) return {-1, "", "spawn failed"};
  // The wait has to come before the file is read, or the message could still be incomplete.
  int status = 0;
  ::waitpid(pid, &status, 0);
  // A child killed by a signal is reported as -1, which keeps a death by SIGPIPE apart from an
  // orderly exit with status 1. The output field stays empty because the bytes went to the
  // caller's descriptor.
  return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, "", testing::readText(errPath)};
}

// Gives each test a temporary directory and its own XDG_DATA_HOME, so runs don't depend on the
// settings of whoever starts them. Members are initialised in declaration order: `dir` has to stay
// first because `root` and the data path are built from it.
class StowpadctlUsageTest : public ::testing::Test {
 protected:
  CtlOutcome ctl(const std::vector<std::string>& arguments) { return testing::runStowpadctl(arguments, dir.path()); }

  TempDir dir;
  // Only a path: the fixture doesn't create the folder, so tests can take its absence as proof
  // that a command left the library alone.
  std::string root = dir / "library";
  testing::ScopedEnv dataHome{"XDG_DATA_HOME", (dir / "data").c_str()};
  testing::ScopedEnv library{"STOWPAD_LIBRARY", nullptr};
};

TEST_F(StowpadctlUsageTest, HelpGoesToStandardOutputWithStatusZero) {
  const CtlOutcome overview = ctl({"--help"});
  EXPECT_EQ(overview.status, 0);
  EXPECT_EQ(overview.err, "");
  EXPECT_TRUE(overview.out.starts_with("usage: stowpadctl [--library DIR] [--tz ZONE] [--now ISO8601] [--no-snapshot] COMMAND"))
      << overview.out;
  EXPECT_NE(overview.out.find("Exit status: 0 done, 1 the operation failed, 2 the command line is wrong."),
            std::string::npos);
  // The last spelling also names a library folder that doesn't exist, which must neither fail nor
  // be created when only help is wanted.
  for (const std::vector<std::string>& same : {std::vector<std::string>{"-h"}, {"help"}, {"--library", root, "--help"}}) {
    const CtlOutcome run = ctl(same);
    EXPECT_EQ(run.status, 0) << same[0];
    EXPECT_EQ(run.out, overview.out) << same[0];
  }
  EXPECT_FALSE(std::filesystem::exists(root)) << "help opened the library";
}

TEST_F(StowpadctlUsageTest, EveryCommandHasItsOwnHelp) {
  // The commands come from the program's own overview, so a newly listed command is covered here
  // without a change to the test.
  const std::vector<std::string> commands = listedCommands(ctl({"--help"}).out);
  // With an empty list the loop below would run no checks and the test would pass.
  ASSERT_FALSE(commands.empty());
  for (const std::string& command : commands) {
    SCOPED_TRACE(command);
    const CtlOutcome asked = ctl({"help", command});
    EXPECT_EQ(asked.status, 0);
    EXPECT_EQ(asked.err, "");
    EXPECT_TRUE(asked.out.starts_with("usage: stowpadctl [OPTIONS] " + command)) << asked.out;
    EXPECT_EQ(asked.out.find("no help yet"), std::string::npos) << "a command without its own help";
    // COMMAND --help and -h anywhere among its words, before "--", print the same.
    for (const std::vector<std::string>& words :
         {std::vector<std::string>{command, "--help"}, {command, "x", "-h"}, {"--library", root, command, "--help"}}) {
      const CtlOutcome run = ctl(words);
      EXPECT_EQ(run.status, 0);
      EXPECT_EQ(run.out, asked.out);
    }
  }
  // This has to be checked before the add-text below, which does create the library at `root`.
  EXPECT_FALSE(std::filesystem::exists(root)) << "help opened the library";
  // After "--" the word is an argument: this adds a note that reads "--help".
  const CtlOutcome literal = ctl({"--library", root, "add-text", "--", "--help"});
  EXPECT_EQ(literal.status, 0) << literal.err;
  EXPECT_EQ(*parseJson(literal.out).find("name")->stringValue(), "--help");
}

TEST_F(StowpadctlUsageTest, VersionIsOneLine) {
  const CtlOutcome run = ctl({"--version"});
  EXPECT_EQ(run.status, 0);
  // An assertion, not an expectation, because the substr below relies on both ends: they guarantee
  // at least 12 characters, so size() - 12 can't wrap around.
  ASSERT_TRUE(run.out.starts_with("stowpadctl ") && run.out.ends_with("\n")) << run.out;
  // Cuts off the 11 characters of "stowpadctl " and the final newline. "stowpadctl 1.2\n" has 15
  // characters, and 15 - 12 leaves the 3 of "1.2".
  const std::string version = run.out.substr(11, run.out.size() - 12);
  EXPECT_FALSE(version.empty());
  // No newline inside the version means that the one at the end is the only one.
  EXPECT_EQ(version.find_first_of(" \n"), std::string::npos) << run.out;
}

TEST_F(StowpadctlUsageTest, WrongCommandLinesGiveOneLineAndAHintWithStatusTwo) {
  // Messages are compared whole, so any change of wording has to be made here too. A mistake in a
  // command's own arguments points to that command's help; a bad global option, even beside a
  // valid command such as rollover, points to the general help.
  const struct {
    std::vector<std::string> arguments;
    std::string message;
  } cases[] = {
      {{}, "stowpadctl: no command given\nTry 'stowpadctl --help' for more information.\n"},
      {{"frobnicate"}, "stowpadctl: unknown command frobnicate\nTry 'stowpadctl --help' for more information.\n"},
      {{"--frob", "collections"}, "stowpadctl: unknown option --frob\nTry 'stowpadctl --help' for more information.\n"},
      {{"--library"}, "stowpadctl: option --library needs a value\nTry 'stowpadctl --help' for more information.\n"},
      {{"help", "frobnicate"}, "stowpadctl: no help for frobnicate\nTry 'stowpadctl --help' for more information.\n"},
      {{"help", "restore", "archive"},
       "stowpadctl: help takes one command\nTry 'stowpadctl --help' for more information.\n"},
      {{"--library", "x", "restore"},
       "stowpadctl: restore: expected 1 argument\nTry 'stowpadctl restore --help' for more information.\n"},
      {{"--library", "x", "archive", "--colour", "red"},
       "stowpadctl: archive: unknown option --colour\nTry 'stowpadctl archive --help' for more information.\n"},
      {{"--tz", "Nowhere/Atlantis", "--library", "x", "rollover"},
       "stowpadctl: --tz: Unknown time zone \"Nowhere/Atlantis\".\n"
       "Try 'stowpadctl --help' for more information.\n"},
  };
  for (const auto& c : cases) {
    const CtlOutcome run = ctl(c.arguments);
    EXPECT_EQ(run.status, 2) << c.message;
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, c.message);
  }
  // Three of the cases pass the relative folder "x". Their errors must be found before that folder
  // is created.
  EXPECT_FALSE(std::filesystem::exists(dir / "x")) << "a wrong command line opened the library";
}

TEST_F(StowpadctlUsageTest, ReadingCommandsNeverCreateALibrary) {
  std::filesystem::create_directories(dir / "empty");
  // Only fills the argument that export requires; with no library there is no record for it to
  // match.
  const std::string id = "00000000-0000-4000-8000-000000000000";
  // The destinations of copy-library and snapshot lie in the test's directory too, so the checks
  // at the end can show that neither was started.
  const std::vector<std::vector<std::string>> readers = {
      {"collections"}, {"search", "x"}, {"export", dir.path(), id}, {"copy-library", dir / "copy"},
      {"snapshot", "--shared", dir / "shared"}};
  // (folder given, what the message says of it)
  const std::pair<std::string, std::string> folders[] = {
      {dir / "missing", "the folder does not exist"},
      {dir / "empty", "\"" + dir / "empty/library.json\" does not exist"},
  };
  for (const auto& [folder, what] : folders) {
    for (const auto& reader : readers) {
      SCOPED_TRACE(folder + " " + reader[0]);
      std::vector<std::string> arguments = {"--library", folder};
      arguments.insert(arguments.end(), reader.begin(), reader.end());
      const CtlOutcome run = ctl(arguments);
      // Status 1, not 2: the command line is well formed and it is the operation that fails.
      EXPECT_EQ(run.status, 1);
      EXPECT_EQ(run.out, "");
      EXPECT_EQ(run.err, "stowpadctl: " + reader[0] + ": No library at \"" + folder + "\" (given by --library): " + what +
                             ".\nChoose another library with --library DIR, STOWPAD_LIBRARY=DIR or "
                             "\"stowpadctl select-root DIR\".\n");
    }
  }
  EXPECT_FALSE(std::filesystem::exists(dir / "missing"));
  EXPECT_TRUE(std::filesystem::is_empty(dir / "empty"));
  EXPECT_FALSE(std::filesystem::exists(dir / "copy"));
  EXPECT_FALSE(std::filesystem::exists(dir / "shared"));

  // The message says where the folder came from.
  testing::ScopedEnv chosen{"STOWPAD_LIBRARY", (dir / "missing").c_str()};
  // No --library is given here, so the folder comes from the environment and the message has to
  // name that source instead.
  EXPECT_NE(ctl({"collections"}).err.find("(from STOWPAD_LIBRARY)"), std::string::npos);
}

TEST_F(StowpadctlUsageTest, AnAnswerThatCannotBeWrittenIsAFailure) {
  // On Linux each write to /dev/full fails with ENOSPC, which stands in for a full disk without
  // filling one.
  const int full = ::open("/dev/full", O_WRONLY | O_CLOEXEC);
  ASSERT_GE(full, 0);
  const CtlOutcome added = runWithOutput({"--library", root, "add-text", "hello"}, full, dir.path());
  EXPECT_EQ(added.status, 1);
  EXPECT_EQ(added.err, "stowpadctl: cannot write to standard output: No space left on device\n");
  // The change itself was made and saved; only its answer was lost.
  EXPECT_EQ(Library(root, Library::Opening::existing).items().size(), 1u);
  // Help touches no library, so this failure comes from the output alone.
  EXPECT_EQ(runWithOutput({"--help"}, full, dir.path()).status, 1);
  ::close(full);

  // A reader that has gone away, with SIGPIPE ignored as some parents leave it.
  int ends[2];
  // With the read end closed below, a write to the other end fails with EPIPE, or raises SIGPIPE
  // if that signal isn't ignored.
  ASSERT_EQ(::pipe2(ends, O_CLOEXEC), 0);
  ::close(ends[0]);
  // An ignored signal stays ignored across exec, whereas a handler would be reset. Setting SIG_IGN
  // here therefore reaches the child, and the previous action is put back once the child has
  // finished.
  struct sigaction ignore {};
  struct sigaction previous {};
  ignore.sa_handler = SIG_IGN;
  ::sigaction(SIGPIPE, &ignore, &previous);
  const CtlOutcome piped = runWithOutput({"--library", root, "collections"}, ends[1], dir.path());
  ::sigaction(SIGPIPE, &previous, nullptr);
  ::close(ends[1]);
  // A child ended by SIGPIPE would show as -1, so status 1 proves that it noticed the failed write
  // and reported it.
  EXPECT_EQ(piped.status, 1);
  EXPECT_EQ(piped.err, "stowpadctl: cannot write to standard output: Broken pipe\n");
}

}  // namespace
}  // namespace stowpad
