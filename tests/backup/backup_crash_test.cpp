// Export and restore failing at every file step, and killed with SIGKILL at random
// moments: the destination is absent or complete, the source is unchanged.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <random>
#include <thread>

#include <gtest/gtest.h>

#include "backup_test_support.hpp"
#include "support/fault_harness.hpp"

namespace stowpad {
namespace {

using testing::TempDir;
namespace fsys = std::filesystem;

// The whole tree below `root` with every file's content and every link's target.
std::map<std::string, std::string> snapshotOf(const std::string& root) {
  std::map<std::string, std::string> tree;
  for (const std::string& entry : testing::treeOf(root)) {
    const std::string path = root + "/" + entry;
    tree[entry] = entry.ends_with("/") ? "" : testing::contentOf(path);
  }
  return tree;
}

// A complete backup restores; a complete library opens with every stored item.
void expectCompleteBackup(const std::string& backup, const std::string& scratch) {
  ASSERT_NO_THROW(MaterialBackup::restore(backup, scratch));
  fsys::remove_all(scratch);
}

void expectCompleteLibrary(const std::string& root, const std::map<Uuid, std::string>& contents) {
  ASSERT_NO_THROW(Library(root, Library::Opening::existingWithFiles));
  testing::expectIntact(root, contents);
}

TEST(BackupFaultTest, ExportFailingAtAnyStepLeavesNothingAndTheLibraryUnchanged) {
  testing::SampleLibrary sample;
  const auto before = snapshotOf(sample.root);
  const std::string backup = sample.dir / "backup";
  const std::size_t fired = testing::forEveryFault(
      [&] { fsys::remove_all(backup); },
      [&] { MaterialBackup::exportBackup(sample.library.items(), sample.root, backup); },
      [&](std::size_t n, bool failed) {
        SCOPED_TRACE("fault at step " + std::to_string(n));
        if (failed) {
          testing::expectNothingAt(backup);
        } else {
          expectCompleteBackup(backup, sample.dir / "check");
        }
        EXPECT_EQ(snapshotOf(sample.root), before);
      });
  EXPECT_GT(fired, 10u);
}

TEST(BackupFaultTest, RestoreFailingAtAnyStepLeavesNothingAndTheBackupUnchanged) {
  testing::SampleLibrary sample;
  const auto contents = testing::storedContents(sample.library);
  const std::string backup = sample.dir / "backup";
  MaterialBackup::exportBackup(sample.library.items(), sample.root, backup);
  const auto before = snapshotOf(backup);
  const std::string restored = sample.dir / "restored";
  const std::size_t fired = testing::forEveryFault(
      [&] { fsys::remove_all(restored); }, [&] { MaterialBackup::restore(backup, restored); },
      [&](std::size_t n, bool failed) {
        SCOPED_TRACE("fault at step " + std::to_string(n));
        if (failed) {
          testing::expectNothingAt(restored);
        } else {
          expectCompleteLibrary(restored, contents);
        }
        EXPECT_EQ(snapshotOf(backup), before);
      });
  EXPECT_GT(fired, 10u);
}

// How long `operation(n)` takes on this machine, the fastest of three runs (the first
// finds cold caches): kills are spread over that time, so that they land in the middle
// of the work however fast the machine is.
std::chrono::microseconds durationOf(const std::function<void(int)>& operation) {
  auto fastest = std::chrono::microseconds::max();
  for (int n = 0; n < 3; ++n) {
    const auto start = std::chrono::steady_clock::now();
    operation(n);
    fastest = std::min(fastest, std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - start));
  }
  return fastest;
}

// Runs `operation` in a child killed after a random delay within `window`; returns
// whether it was killed (false: it finished first).
bool killedDuring(const std::function<void()>& operation, std::chrono::microseconds window, std::mt19937& random) {
  std::uniform_int_distribution<std::int64_t> delayMicroseconds(0, std::max<std::int64_t>(window.count(), 1));
  const pid_t child = ::fork();
  if (child < 0) throw std::runtime_error("fork failed");
  if (child == 0) {
    try {
      operation();
    } catch (...) {
      ::_exit(3);
    }
    ::_exit(0);
  }
  std::this_thread::sleep_for(std::chrono::microseconds(delayMicroseconds(random)));
  ::kill(child, SIGKILL);
  int status = 0;
  ::waitpid(child, &status, 0);
  if (WIFEXITED(status) && WEXITSTATUS(status) != 0) throw std::runtime_error("the child failed by itself");
  return WIFSIGNALED(status);
}

// A library whose export and restore take long enough to be killed in the middle.
struct BusyLibrary : testing::SampleLibrary {
  BusyLibrary() {
    for (int i = 0; i < 60; ++i) {
      library.addText("note " + std::to_string(i), std::nullopt, std::nullopt, CaptureSource::manual, std::nullopt,
                      testing::at("2024-05-05T10:00:00Z"));
    }
    testing::writeFile(dir / "in/large.bin", std::string(4 << 20, 'z'));
    library.addFile(dir / "in/large.bin", "file", std::nullopt, std::nullopt, testing::at("2024-05-05T10:00:00Z"),
                    CaptureSource::manual, std::nullopt, std::nullopt);
  }
};

TEST(BackupCrashTest, AKilledExportLeavesNoBackupOrAWholeOne) {
  BusyLibrary sample;
  const auto before = snapshotOf(sample.root);
  const auto window = durationOf([&](int n) {
    MaterialBackup::exportBackup(sample.library.items(), sample.root, sample.dir / ("timed" + std::to_string(n)));
  });
  std::mt19937 random(20240506);
  int kills = 0;
  for (int round = 0; round < 12; ++round) {
    const std::string backup = sample.dir / ("backup" + std::to_string(round));
    SCOPED_TRACE(backup);
    kills += killedDuring([&] { MaterialBackup::exportBackup(sample.library.items(), sample.root, backup); }, window,
                          random);
    if (fsys::exists(fsys::symlink_status(backup))) expectCompleteBackup(backup, sample.dir / "check");
    EXPECT_EQ(snapshotOf(sample.root), before);
  }
  EXPECT_GT(kills, 3);
}

TEST(BackupCrashTest, AKilledRestoreLeavesNoLibraryOrAWholeOne) {
  BusyLibrary sample;
  const auto contents = testing::storedContents(sample.library);
  const std::string backup = sample.dir / "backup";
  MaterialBackup::exportBackup(sample.library.items(), sample.root, backup);
  const auto window =
      durationOf([&](int n) { MaterialBackup::restore(backup, sample.dir / ("timed" + std::to_string(n))); });
  std::mt19937 random(20240507);
  int kills = 0;
  for (int round = 0; round < 12; ++round) {
    const std::string restored = sample.dir / ("restored" + std::to_string(round));
    SCOPED_TRACE(restored);
    kills += killedDuring([&] { MaterialBackup::restore(backup, restored); }, window, random);
    if (fsys::exists(fsys::symlink_status(restored))) expectCompleteLibrary(restored, contents);
  }
  EXPECT_GT(kills, 3);
}

}  // namespace
}  // namespace stowpad
