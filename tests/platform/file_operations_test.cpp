/*
 * Exercises the fs calls that rename, copy, write, compare and remove, on real entries in a
 * temporary directory made by each test. Refusals and failures are expected as a thrown Error, and
 * the tests then look at the disk, since an error alone would not show that the files stayed as
 * they were. Symbolic links get special attention: they can stand at the destination, inside a
 * copied tree, at its top or inside a removed folder.
 */
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "stowpad/platform/file_system.hpp"
#include "support/temp_dir.hpp"
#include "support/fault_harness.hpp"
#include "stowpad/platform/error.hpp"

namespace stowpad {
namespace {

using testing::readText;
using testing::TempDir;
using testing::writeText;

TEST(FileOperationsTest, NothingIsEverReplaced) {
  TempDir dir;
  writeText(dir / "a", "A");
  writeText(dir / "b", "B");
  std::filesystem::create_directories(dir / "folder");
  // The link leads to "a", so a copy or write that went through it would change that file; the
  // check of "a" after each operation would notice.
  ASSERT_EQ(::symlink("a", (dir / "link").c_str()), 0);
  const std::function<void()> operations[] = {
      [&] { fs::renameNoReplace(dir / "a", dir / "b"); },
      [&] { fs::renameNoReplace(dir / "folder", dir / "b"); },
      [&] { fs::copyFileExclusive(dir / "a", dir / "b"); },
      [&] { fs::copyFileExclusive(dir / "a", dir / "link"); },
      [&] { fs::copyTree(dir / "folder", dir / "b"); },
      [&] { fs::writeFileExclusive(dir / "b", "new"); },
      [&] { fs::writeFileExclusive(dir / "link", "new"); },
  };
  for (std::size_t i = 0; i < std::size(operations); ++i) {
    SCOPED_TRACE(i);
    try {
      operations[i]();
      // ADD_FAILURE does not end the test, so the content checks below still run and show what was
      // overwritten.
      ADD_FAILURE() << "replaced";
    } catch (const Error& error) {
      EXPECT_TRUE(error.is(FileErrorKind::writeFileExists)) << error.description();
    }
    EXPECT_EQ(readText(dir / "a"), "A");
    EXPECT_EQ(readText(dir / "b"), "B");
  }
}

TEST(FileOperationsTest, CopyTreeKeepsLinksAsLinksAndComparesContent) {
  TempDir dir;
  std::filesystem::create_directories(dir / "src/sub");
  writeText(dir / "src/sub/x", "x");
  ASSERT_EQ(::symlink("/etc/passwd", (dir / "src/sub/link").c_str()), 0);
  fs::copyTree(dir / "src", dir / "copy");
  EXPECT_TRUE(fs::sameContent(dir / "src", dir / "copy"));
  EXPECT_EQ(std::filesystem::read_symlink(dir / "copy/sub/link"), "/etc/passwd");
  // Both files are one byte long, so only their bytes can tell the trees apart, not their sizes.
  writeText(dir / "copy/sub/x", "y");
  EXPECT_FALSE(fs::sameContent(dir / "src", dir / "copy"));
  // A top-level link is refused unless it may be followed.
  ASSERT_EQ(::symlink((dir / "src").c_str(), (dir / "top").c_str()), 0);
  fs::copyTree(dir / "top", dir / "followed", fs::TopLink::follow);
  EXPECT_TRUE(fs::sameContent(dir / "src", dir / "followed"));
}

TEST(FileOperationsTest, AFailedCopyLeavesNothingBehind) {
  TempDir dir;
  std::filesystem::create_directories(dir / "src/a/b");
  writeText(dir / "src/a/b/f", "f");
  writeText(dir / "src/g", "g");
  // Each round asks for a fault at a later point n. A throwing copy must leave no destination,
  // which also lets the next round reuse the same path. The loop ends at the first copy that
  // succeeds, and fired() must then be false: a fault that fired without an Error would mean a
  // failure was swallowed.
  for (std::size_t n = 1;; ++n) {
    SCOPED_TRACE(n);
    testing::FaultPlan plan(n);
    try {
      fs::copyTree(dir / "src", dir / "copy");
    } catch (const Error&) {
      EXPECT_FALSE(fs::entryFacts(dir / "copy"));
      continue;
    }
    EXPECT_FALSE(plan.fired());
    break;
  }
}

TEST(FileOperationsTest, RemoveItemDoesNotFollowLinks) {
  TempDir dir;
  std::filesystem::create_directories(dir / "keep");
  writeText(dir / "keep/precious", "p");
  std::filesystem::create_directories(dir / "gone");
  // A removal that descended through this link would delete "precious", which lies outside the
  // removed folder.
  ASSERT_EQ(::symlink((dir / "keep").c_str(), (dir / "gone/link").c_str()), 0);
  fs::removeItem(dir / "gone");
  EXPECT_FALSE(fs::entryFacts(dir / "gone"));
  EXPECT_EQ(readText(dir / "keep/precious"), "p");
}

}  // namespace
}  // namespace stowpad
