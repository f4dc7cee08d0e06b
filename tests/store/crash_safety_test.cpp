// A named-box save killed with SIGKILL at random moments: the library must open
// afterwards with every record's file in place.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <random>
#include <thread>

#include <gtest/gtest.h>

#include "store_test_support.hpp"
#include "stowpad/store/library.hpp"

namespace stowpad {
namespace {

using testing::at;
using testing::TempDir;

// Runs in the forked child until it is killed. An exception ends it with status 3, which the
// parent can tell apart from a kill.
[[noreturn]] void saveForever(const std::string& root) {
  try {
    Library library(root);
    const Calendar utc = Calendar::utc();
    for (int round = 0;; ++round) {
      // Even rounds archive what is at home and odd rounds restore it, so the front record has a
      // batch whenever restore reads it. If the previous child died while the records were
      // archived, round 0 finds nothing to archive and round 1 still restores them.
      if (round % 2 == 0) {
        library.archive(std::nullopt, at("2024-05-05T12:00:00Z"), utc, "daily", std::nullopt);
      } else {
        library.restore(*library.items().front().batch, at("2024-05-06T00:00:00Z"));
      }
      library.save();
    }
  } catch (...) {
    ::_exit(3);
  }
}

TEST(CrashSafetyTest, ANamedBoxSaveKilledAnywhereLeavesAnOpenableLibrary) {
  TempDir dir;
  const std::string root = dir / "library";
  std::map<Uuid, std::string> contents;
  {
    // The block closes this library before the first child opens the same root.
    Library library(root);
    for (int i = 0; i < 40; ++i) {
      // The source file is rewritten with different text for each item, so mixed-up files would
      // show in the contents.
      testing::writeText(dir / "source.bin", "material " + std::to_string(i));
      library.addFile(dir / "source.bin", "file", std::nullopt, std::nullopt, at("2024-05-05T10:00:00Z"),
                      CaptureSource::manual, std::nullopt, std::nullopt);
    }
    library.enableNamedBoxes();
    contents = testing::storedContents(library);
  }

  // The fixed seed repeats the same delays, from 0 to 40 milliseconds.
  std::mt19937 random(20240505);
  std::uniform_int_distribution<int> delayMicroseconds(0, 40'000);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  int kills = 0;
  for (; kills < 40 && std::chrono::steady_clock::now() < deadline; ++kills) {
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) saveForever(root);
    std::this_thread::sleep_for(std::chrono::microseconds(delayMicroseconds(random)));
    ASSERT_EQ(::kill(child, SIGKILL), 0);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status)) << "the saving child stopped by itself, status " << status;

    SCOPED_TRACE("after kill " + std::to_string(kills));
    ASSERT_NO_THROW(Library(root, Library::Opening::existingWithFiles));
    testing::expectIntact(root, contents);
  }
  // On a slow machine the deadline may end the loop early, but at least six kills are required.
  EXPECT_GT(kills, 5);
}

}  // namespace
}  // namespace stowpad
