#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "core/platform/fault_injection.hpp"
#include "stowpad/platform/file_system.hpp"
#include "stowpad/platform/error.hpp"
#include "support/temp_dir.hpp"

namespace stowpad {
namespace {

using testing::TempDir;

TEST(FileSystemTest, ReadFileRefusesWhatIsNotARegularFile) {
  TempDir dir;
  testing::writeFile(dir / "real", "data");
  ASSERT_EQ(::symlink((dir / "real").c_str(), (dir / "link").c_str()), 0);
  ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0600), 0);  // must not block
  for (const char* name : {"link", "fifo"}) {
    EXPECT_THROW(fs::readFile(dir / name, 1 << 20), Error) << name;
  }
  try {
    fs::readFile(dir / "missing", 1 << 20);
    FAIL();
  } catch (const Error& error) {
    EXPECT_TRUE(error.is(FileErrorKind::readNoSuchFile)) << error.description();
  }
  EXPECT_THROW(fs::readFile(dir / "real", 3), Error);  // too large
  EXPECT_EQ(fs::readFile(dir / "real", 4).view(), "data");
  EXPECT_EQ(fs::readFilePrefix(dir / "real", 2), "da");
}

TEST(FileSystemTest, AtomicWriteKeepsModeAndLeavesNoTemporaries) {
  TempDir dir;
  const std::string path = dir / "library.json";
  testing::writeFile(path, "old");
  ::chmod(path.c_str(), 0640);
  fs::writeFileAtomically(path, "new");
  EXPECT_EQ(testing::readFile(path), "new");
  struct stat facts {};
  ::stat(path.c_str(), &facts);
  EXPECT_EQ(facts.st_mode & 07777, 0640u);
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), std::filesystem::directory_iterator()), 1);
}

TEST(FileSystemTest, FailedAtomicWriteLeavesTheOldFile) {
  TempDir dir;
  const std::string path = dir / "library.json";
  testing::writeFile(path, "old");
  for (const auto failing : {faults::Operation::create, faults::Operation::write, faults::Operation::rename}) {
    static faults::Operation target;
    target = failing;
    faults::install([](faults::Operation op, void*) { return op == target ? EIO : 0; }, nullptr);
    EXPECT_THROW(fs::writeFileAtomically(path, "new"), Error);
    faults::uninstall();
    EXPECT_EQ(testing::readFile(path), "old");
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), std::filesystem::directory_iterator()), 1);
  }
}

TEST(FileSystemTest, PathText) {
  EXPECT_EQ(fs::absolutePath("/a/./b/../c//d/"), "/a/c/d");
  EXPECT_EQ(fs::absolutePath("/.."), "/");
  EXPECT_EQ(fs::absolutePath(""), fs::absolutePath(fs::currentDirectory()));
  EXPECT_EQ(fs::lastComponent("/a/b/"), "b");
  EXPECT_EQ(fs::parentPath("/a/b"), "/a");
  EXPECT_EQ(fs::parentPath("/a"), "/");
  EXPECT_EQ(fs::join("/a/", "b"), "/a/b");
}

TEST(FileSystemTest, ResolveLinksKeepsTheMissingTail) {
  TempDir dir;
  std::filesystem::create_directory(dir / "real");
  ::symlink((dir / "real").c_str(), (dir / "via").c_str());
  const std::string resolved = fs::resolveLinks(dir / "via/missing/deeper");
  EXPECT_EQ(resolved, fs::resolveLinks(dir / "real") + "/missing/deeper");
}

}  // namespace
}  // namespace stowpad
