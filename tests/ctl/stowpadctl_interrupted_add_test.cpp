// add-file stopped halfway through its copy by a signal, as a separate process: the
// library keeps no partial copy under a stored file's name. SIGINT and SIGTERM leave
// nothing at all; SIGKILL leaves at most a temporary that check names as one and
// repair deletes (it holds part of an outside file, nothing of the library's own).
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <thread>

#include <gtest/gtest.h>

#include "stowpad/platform/freedesktop_trash.hpp"
#include "stowpad/store/library.hpp"
#include "stowpad/store/library_check.hpp"
#include "support/temp_dir.hpp"

extern char** environ;

namespace stowpad {
namespace {

using testing::TempDir;

// Large enough that the copy takes some milliseconds, small enough to stay quick.
constexpr std::uintmax_t kSourceBytes = std::uintmax_t{48} << 20;

pid_t startCtl(std::vector<std::string> arguments, const std::string& scratch, const std::string& dataHome) {
  arguments.insert(arguments.begin(), STOWPADCTL_PATH);
  std::vector<char*> argv;
  for (auto& argument : arguments) argv.push_back(argument.data());
  argv.push_back(nullptr);
  std::vector<std::string> variables{"XDG_DATA_HOME=" + dataHome};
  for (char** variable = environ; *variable != nullptr; ++variable) {
    if (!std::string_view(*variable).starts_with("XDG_DATA_HOME=")) variables.emplace_back(*variable);
  }
  std::vector<char*> envp;
  for (auto& variable : variables) envp.push_back(variable.data());
  envp.push_back(nullptr);
  const std::string output = scratch + "/ctl-output";
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_addopen(&actions, 2, output.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
  pid_t pid = 0;
  const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) throw std::runtime_error("cannot start stowpadctl");
  return pid;
}

// A regular file below `folder`, other than one named `knownName`, that has begun to
// fill: its path and size; nothing yet.
std::optional<std::pair<std::string, std::uintmax_t>> growingFile(const std::string& folder,
                                                                  const std::string& knownName) {
  std::error_code error;
  for (std::filesystem::recursive_directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
    const std::filesystem::file_status status = it->symlink_status(error);
    if (error || !std::filesystem::is_regular_file(status) || it->path().filename() == knownName) continue;
    const std::uintmax_t size = it->file_size(error);
    if (!error && size > 0) return std::make_pair(it->path().string(), size);
  }
  return std::nullopt;
}

class InterruptedAddTest : public ::testing::TestWithParam<int> {
 protected:
  InterruptedAddTest() {
    startLibrary();
    std::string pattern(1 << 20, '\0');
    for (std::size_t i = 0; i < pattern.size(); ++i) pattern[i] = static_cast<char>(i * 131 + i / 4093);
    std::string bytes;
    for (std::uintmax_t written = 0; written < kSourceBytes; written += pattern.size()) bytes += pattern;
    testing::writeFile(source, bytes);
  }

  // A library of one note.
  void startLibrary() {
    std::filesystem::remove_all(root);
    Library library(root);
    note = library.addText("kept", std::nullopt, std::nullopt, CaptureSource::manual, std::nullopt);
  }

  // Starts add-file and sends `signal` while the copy is under way (the process is
  // stopped while its progress is looked at). Returns the wait status, or nothing when
  // the copy was over before it could be caught halfway.
  std::optional<int> interruptCopy(int signal) {
    const std::string noteFile = note->file;
    const pid_t pid = startCtl({"--library", root, "add-file", source, "--kind", "file"}, dir.path(), dir / "data");
    int status = 0;
    bool halfway = false;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (std::chrono::steady_clock::now() < deadline) {
      if (::waitpid(pid, &status, WNOHANG) == pid) return std::nullopt;  // it finished first
      if (growingFile(root + "/Originals", noteFile)) {
        ::kill(pid, SIGSTOP);
        // Measured once it has stopped, so that it cannot have gone on since.
        if (::waitpid(pid, &status, WUNTRACED) != pid || !WIFSTOPPED(status)) return std::nullopt;
        const auto seen = growingFile(root + "/Originals", noteFile);
        halfway = seen && seen->second < kSourceBytes;
        break;
      }
      std::this_thread::sleep_for(std::chrono::microseconds(50));
    }
    ::kill(pid, halfway ? signal : SIGKILL);
    ::kill(pid, SIGCONT);
    ::waitpid(pid, &status, 0);
    if (!halfway) return std::nullopt;
    return status;
  }

  Library library() const { return Library(root, Library::Opening::existing); }

  TempDir dir;
  std::string root = dir / "library";
  std::string source = dir / "outside/film.bin";
  std::optional<Capture> note;
};

TEST_P(InterruptedAddTest, LeavesNoPartialCopyUnderAStoredName) {
  const int signal = GetParam();
  std::optional<int> status;
  std::string recordsBefore;
  for (int attempt = 0; attempt < 5 && !status; ++attempt) {
    // After a copy that ran to its end first, again from a library of one note.
    if (attempt > 0) startLibrary();
    recordsBefore = testing::readFile(root + "/library.json");
    status = interruptCopy(signal);
  }
  ASSERT_TRUE(status) << "the copy was never caught halfway";
  ASSERT_TRUE(WIFSIGNALED(*status)) << "exit status " << WEXITSTATUS(*status) << ": "
                                    << testing::readFile(dir / "ctl-output");
  EXPECT_EQ(WTERMSIG(*status), signal);

  Library library = this->library();
  ASSERT_EQ(library.items().size(), 1u);
  EXPECT_EQ(library.items()[0].id, note->id);
  const LibraryCheck::Report report = LibraryCheck::check(library);
  EXPECT_TRUE(report.unreferenced.empty()) << report.unreferenced[0].path;
  EXPECT_TRUE(report.missingFiles.empty());
  EXPECT_TRUE(report.duplicates.empty());
  if (signal != SIGKILL) {
    EXPECT_TRUE(report.clean()) << "left " << report.temporaries.size() << " temporaries";
    return;
  }
  ASSERT_EQ(report.temporaries.size(), 1u);
  EXPECT_TRUE(report.temporaries[0].path.starts_with("Originals/")) << report.temporaries[0].path;
  EXPECT_GT(report.temporaries[0].bytes, 0u);

  const fs::FreedesktopTrash trash(dir / "data/Trash");
  const LibraryCheck::Repair repair =
      LibraryCheck::repair(library, [&](const std::string& item) { return trash.moveToTrash(item); });
  EXPECT_TRUE(repair.trashed.empty()) << repair.trashed[0].path;
  ASSERT_EQ(repair.removed.size(), 1u);
  EXPECT_EQ(repair.removed[0].path, report.temporaries[0].path);
  EXPECT_TRUE(repair.after.clean());
  EXPECT_EQ(testing::readFile(root + "/library.json"), recordsBefore);
}

std::string signalName(const ::testing::TestParamInfo<int>& signal) {
  return signal.param == SIGINT ? "Sigint" : signal.param == SIGTERM ? "Sigterm" : "Sigkill";
}

INSTANTIATE_TEST_SUITE_P(Signals, InterruptedAddTest, ::testing::Values(SIGINT, SIGTERM, SIGKILL), signalName);

}  // namespace
}  // namespace stowpad
