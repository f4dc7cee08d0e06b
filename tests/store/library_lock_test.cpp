// The writer lock: exclusion, the bounded wait, release when its holder dies, and
// Library::lockForWriting reading what another writer saved.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>

#include <gtest/gtest.h>

#include "store_test_support.hpp"
#include "stowpad/store/library.hpp"
#include "support/library_records.hpp"
#include "stowpad/store/library_lock.hpp"

namespace stowpad {
namespace {

using namespace std::chrono_literals;
using testing::at;
using testing::TempDir;

// Locks are taken on real temporary folders, by a second caller in the same process and by forked
// children, and a second try must fail until the first holder lets go. isBusy is the shared probe:
// it tries with a zero wait, and a lock it does get is a temporary destroyed at the end of that
// statement, so a probe leaves nothing held. Some later tests open two Library objects on one
// root, each with its own items in memory while both save to one library.json.
bool isBusy(const std::string& root) {
  try {
    LibraryLock::acquire(root, 0ms);
    return false;
  } catch (const Error& error) {
    EXPECT_TRUE(error.is(ApplicationErrorCode::libraryBusy)) << error.description();
    return true;
  }
}

TEST(LibraryLockTest, ExcludesASecondWriterUntilReleased) {
  TempDir dir;
  LibraryLock first = LibraryLock::acquire(dir.path());
  EXPECT_TRUE(first.held());
  EXPECT_TRUE(isBusy(dir.path()));
  // Another spelling of the same folder locks the same inode.
  std::filesystem::create_symlink(dir.path(), dir.path() + "-link");
  EXPECT_TRUE(isBusy(dir.path() + "-link"));
  std::filesystem::remove(dir.path() + "-link");

  // The move hands over the hold without freeing it, so the folder is still busy although `first`
  // no longer holds anything.
  LibraryLock moved = std::move(first);
  EXPECT_FALSE(first.held());
  EXPECT_TRUE(isBusy(dir.path()));
  moved.release();
  EXPECT_FALSE(isBusy(dir.path()));
}

TEST(LibraryLockTest, WaitsABoundedTimeThenSaysTheLibraryIsBusy) {
  TempDir dir;
  // The lock needs a name: an unnamed result would be destroyed at once and the second call would
  // succeed.
  const LibraryLock held = LibraryLock::acquire(dir.path());
  const auto start = std::chrono::steady_clock::now();
  try {
    LibraryLock::acquire(dir.path(), 300ms);
    FAIL() << "acquired a held lock";
  } catch (const Error& error) {
    EXPECT_TRUE(error.is(ApplicationErrorCode::libraryBusy));
    EXPECT_NE(error.description().find("is busy"), std::string::npos) << error.description();
  }
  const auto waited = std::chrono::steady_clock::now() - start;
  EXPECT_GE(waited, 300ms);
  EXPECT_LT(waited, 10s);
}

TEST(LibraryLockTest, AWaitingWriterGetsTheLockOnceItIsReleased) {
  TempDir dir;
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  // The child leaves through _exit on both paths, so it never returns into the test runner or runs
  // the destructors of `dir` and `lock`. The lock ends with the process.
  if (child == 0) {
    try {
      const LibraryLock lock = LibraryLock::acquire(dir.path());
      ::usleep(200'000);
      ::_exit(0);
    } catch (...) {
      ::_exit(3);
    }
  }
  // The child takes the lock; this writer waits for it and then gets it.
  const auto start = std::chrono::steady_clock::now();
  while (!isBusy(dir.path()) && std::chrono::steady_clock::now() - start < 5s) ::usleep(1000);
  EXPECT_NO_THROW(LibraryLock::acquire(dir.path(), 10s));
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  // Code 3 means the child threw. Without this check, a child that never got the lock would go
  // unnoticed.
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

TEST(LibraryLockTest, AKilledHolderLeavesNoStaleLock) {
  TempDir dir;
  // The pipe orders the two processes: the read below blocks until the child writes its byte,
  // which it does only after acquire has returned.
  int ready[2];
  ASSERT_EQ(::pipe(ready), 0);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    const LibraryLock lock = LibraryLock::acquire(dir.path());
    (void)!::write(ready[1], "x", 1);
    for (;;) ::pause();
  }
  char byte = 0;
  ASSERT_EQ(::read(ready[0], &byte, 1), 1);
  EXPECT_TRUE(isBusy(dir.path()));
  ::kill(child, SIGKILL);
  ::waitpid(child, nullptr, 0);
  ::close(ready[0]);
  ::close(ready[1]);
  // The holder has been reaped by now, so a zero wait must be enough.
  EXPECT_NO_THROW(LibraryLock::acquire(dir.path(), 0ms));
}

TEST(LibraryLockTest, AMissingFolderCannotBeLocked) {
  TempDir dir;
  try {
    LibraryLock::acquire(dir / "missing", 0ms);
    FAIL();
  } catch (const Error& error) {
    EXPECT_TRUE(error.is(FileErrorKind::readNoSuchFile)) << error.description();
  }
}

TEST(LibraryWritingTest, ReadsWhatAnotherWriterSavedBeforeChanging) {
  TempDir dir;
  const std::string root = dir / "library";
  // Both objects open before anything is saved, so each starts empty and knows nothing of the
  // other's changes.
  Library mine(root);
  Library other(root);
  mine.addText("mine", std::nullopt, std::nullopt, CaptureSource::manual, std::nullopt);
  other.addText("theirs", std::nullopt, std::nullopt, CaptureSource::manual, std::nullopt);  // stale: misses "mine"
  {
    // The file holds only "theirs", which is not what `mine` last saved, so taking the lock
    // reloads it and drops "mine" from memory.
    const LibraryLock lock = mine.lockForWriting();
    ASSERT_EQ(mine.items().size(), 1u) << "the other writer saved over 'mine' (no lock was used there)";
    EXPECT_EQ(mine.items()[0].name, "theirs");
  }
  {
    const LibraryLock lock = other.lockForWriting();  // the file is its own last save: kept as it is
    other.addText("again", std::nullopt, std::nullopt, CaptureSource::manual, std::nullopt);
  }
  {
    // `mine` is behind again: it knows [theirs] while the file holds [theirs, again]. Reloading
    // first makes the next save [theirs, again, after].
    const LibraryLock lock = mine.lockForWriting();
    mine.addText("after", std::nullopt, std::nullopt, CaptureSource::manual, std::nullopt);
  }
  const Library onDisk(root, Library::Opening::existing);
  std::vector<std::string> names;
  for (const Capture& capture : onDisk.items()) names.push_back(capture.name);
  EXPECT_EQ(names, (std::vector<std::string>{"theirs", "again", "after"}));
}

TEST(LibraryWritingTest, KeepsUnsavedItemsWhenNothingChangedOnDisk) {
  TempDir dir;
  Library library(dir / "library");
  library.addText("note", std::nullopt, std::nullopt, CaptureSource::manual, std::nullopt);
  // This edit exists in memory alone. It survives because the file is still the one this object
  // last saved, so there is nothing to reload.
  testing::records(library)[0].name = "changed in memory";
  const LibraryLock lock = library.lockForWriting();
  EXPECT_EQ(library.items()[0].name, "changed in memory");
}

TEST(LibraryWritingTest, TakesUpTheNamedBoxLayoutAnotherWriterSwitchedOn) {
  TempDir dir;
  const std::string root = dir / "library";
  Library mine(root);
  mine.setCalendar(Calendar::utc());
  mine.addText("first", std::nullopt, std::nullopt, CaptureSource::manual, std::nullopt);
  {
    // This scope must end before `mine` asks for the lock, or that call would meet a held one.
    Library other(root);
    other.setCalendar(Calendar::utc());
    const LibraryLock lock = other.lockForWriting();
    other.enableNamedBoxes();
  }
  const LibraryLock lock = mine.lockForWriting();
  EXPECT_TRUE(mine.namedBoxes());
  mine.addText("second", std::nullopt, std::nullopt, CaptureSource::manual, std::nullopt);
  ASSERT_NO_THROW(Library(root, Library::Opening::existingWithFiles));
  const Library onDisk(root, Library::Opening::existing);
  for (const Capture& capture : onDisk.items()) {
    ASSERT_TRUE(capture.storagePath.has_value()) << capture.name;
    EXPECT_TRUE(capture.storagePath->starts_with(std::string(library_layout::kCurrentBoxFolderName) + "/"));
  }
}

TEST(LibraryWritingTest, FailsWithoutChangingItemsWhenTheNewFileCannotBeRead) {
  TempDir dir;
  const std::string root = dir / "library";
  Library library(root);
  library.addText("note", std::nullopt, std::nullopt, CaptureSource::manual, std::nullopt);
  testing::writeText(dir / "broken.json", "[{");
  std::filesystem::rename(dir / "broken.json", root + "/library.json");
  // The new file has to be parsed before the items in memory are replaced, so a parse error leaves
  // the old list whole.
  EXPECT_THROW(library.lockForWriting(), Error);
  ASSERT_EQ(library.items().size(), 1u);
  EXPECT_FALSE(isBusy(root)) << "a failed reload keeps no lock";
}

}  // namespace
}  // namespace stowpad
