/*
 * Runs the file functions against real files in a temporary folder: bounded reads, atomic writes
 * and path handling. The write tests share one pattern: they write over an existing file, then
 * check its content and count the folder's entries, where a count of 1 means that no temporary
 * file was left beside it. Failures are provoked through the process-wide fault hook, which has to
 * be uninstalled before the next ordinary file access, or by a source of parts that throws.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <vector>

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
  // The link is refused although it points to a readable regular file.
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
  // The limit is inclusive: the four bytes of "data" pass with 4 and fail with 3.
  EXPECT_EQ(fs::readFile(dir / "real", 4).view(), "data");
  // A prefix read cuts the content at the limit, where readFile would throw.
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
  // The mask drops the file type bits, which st_mode holds next to the permissions.
  EXPECT_EQ(facts.st_mode & 07777, 0640u);
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), std::filesystem::directory_iterator()), 1);
}

TEST(FileSystemTest, FailedAtomicWriteLeavesTheOldFile) {
  TempDir dir;
  const std::string path = dir / "library.json";
  testing::writeFile(path, "old");
  for (const auto failing : {faults::Operation::create, faults::Operation::write, faults::Operation::rename}) {
    // The hook is a plain function pointer, so its lambda can capture nothing and reads the chosen
    // operation from a static variable.
    static faults::Operation target;
    target = failing;
    faults::install([](faults::Operation op, void*) { return op == target ? EIO : 0; }, nullptr);
    EXPECT_THROW(fs::writeFileAtomically(path, "new"), Error);
    // The hook has to go before the checks, so that they and the next round run without injected
    // errors.
    faults::uninstall();
    EXPECT_EQ(testing::readFile(path), "old");
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), std::filesystem::directory_iterator()), 1);
  }
}

TEST(FileSystemTest, AtomicWriteInPartsWritesTheBytesInOrder) {
  // Parts of many small pieces and of single pieces larger than a write-back slice.
  TempDir dir;
  const std::string path = dir / "library.json";
  std::vector<std::string> texts;
  for (int i = 0; i < 3000; ++i) texts.push_back(std::to_string(i) + std::string(static_cast<std::size_t>(i % 97), 'a' + i % 26));
  texts.push_back(std::string(9u << 20, 'z'));
  texts.push_back("end");
  std::string expected;
  for (const std::string& text : texts) expected += text;
  // The parts hold views into texts, so texts must not change from here on.
  std::vector<std::vector<std::string_view>> parts(1);
  for (const std::string& text : texts) {
    parts.back().push_back(text);
    // A part closes after 700 pieces or after a large one. The 3000 small pieces fill four parts,
    // the last 200 share the fifth with the 9 MiB piece, and "end" makes the sixth.
    if (parts.back().size() == 700 || text.size() > 1000) parts.emplace_back();
  }
  std::size_t next = 0;
  // The source is called for one part after another, and an empty span marks the end.
  fs::writeFileAtomically(
      path, [&] { return next < parts.size() ? std::span<const std::string_view>(parts[next++]) : std::span<const std::string_view>(); },
      {});
  // The final call returns an empty span without advancing next, so equality means that each part
  // was taken once.
  EXPECT_EQ(next, parts.size());
  EXPECT_EQ(testing::readFile(path), expected);
  fs::writeFileAtomically(path, expected);
  EXPECT_EQ(testing::readFile(path), expected);

  // A source that fails after some parts were written fails the write, and the file
  // stays as it was.
  next = 0;
  // The return type is spelled out because the parts are vectors, while the writer expects spans.
  // Two parts are handed over before the third call throws.
  const auto failing = [&]() -> std::span<const std::string_view> {
    if (next == 2) throw Error::json("The value can't be written as JSON: a number is not finite.");
    return parts[next++];
  };
  EXPECT_THROW(fs::writeFileAtomically(path, failing, {}), Error);
  EXPECT_EQ(testing::readFile(path), expected);
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), std::filesystem::directory_iterator()), 1);
}

TEST(FileSystemTest, PathText) {
  // The "." and the doubled slash vanish, ".." removes the b before it, and the trailing slash
  // goes; at the root, ".." has nothing to remove.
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
  // The expected path is resolved as well, because the temporary folder may itself lie behind a
  // link.
  EXPECT_EQ(resolved, fs::resolveLinks(dir / "real") + "/missing/deeper");
}

}  // namespace
}  // namespace stowpad
