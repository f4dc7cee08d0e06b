// The building blocks of backups: names, the inside test, digests, the inventory
// walk in its three modes, and the staging step.
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sched.h>
#include <unistd.h>

#include <filesystem>
#include <functional>

#include <gtest/gtest.h>

#include "backup_test_support.hpp"
#include "stowpad/platform/error.hpp"

namespace stowpad::MaterialBackup {
namespace {

using testing::errorOf;
using testing::TempDir;
using testing::writeFile;
namespace fsys = std::filesystem;

// A leading dot or even two leading dots are fine as long as the whole name is not "." or "..". An
// empty name, a slash in any position and an embedded NUL must each give readCorruptFile. The NUL
// case passes an explicit length of 3, because the bare literal would end at "a" and become a
// valid name.
TEST(BackupComponentTest, AcceptsOneNameOnly) {
  const struct {
    std::string name;
    bool accepted;
  } cases[] = {
      {"a.txt", true},  {".hidden", true}, {"..a", true},  {"名前", true},         {"", false},
      {".", false},     {"..", false},     {"a/b", false}, {"/", false},          {std::string("a\0b", 3), false},
      {"a/", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.accepted) {
      EXPECT_NO_THROW(component(c.name));
    } else {
      EXPECT_TRUE(errorOf([&] { component(c.name); }).is(FileErrorKind::readCorruptFile));
    }
  }
}

TEST(BackupDigestTest, MatchesKnownSha256AcrossChunkBoundaries) {
  TempDir dir;
  writeFile(dir / "empty", "");
  writeFile(dir / "abc", "abc");
  // One byte past a chunk: the second read carries a single byte.
  writeFile(dir / "big", std::string(kChunkSize + 1, 'a'));
  Hasher hasher;
  EXPECT_EQ(hasher.digest(dir / "empty"), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
  EXPECT_EQ(hasher.digest(dir / "abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  // A fresh Hasher computes the expected value in memory, so this extra work cannot disturb the
  // counters of `hasher` that are checked next.
  EXPECT_EQ(hasher.digest(dir / "big"), Hasher().digestBytes(std::string_view(std::string(kChunkSize + 1, 'a'))));
  EXPECT_EQ(hasher.progress().files, 3u);
  // The counters add up over the digest() calls on one Hasher: 0 + 3 + (kChunkSize + 1) bytes. The
  // empty file raises the file count but not the byte count.
  EXPECT_EQ(hasher.progress().bytes, kChunkSize + 4);
}

TEST(BackupDigestTest, OpensOnlyRegularFilesWithoutFollowingLinks) {
  TempDir dir;
  writeFile(dir / "file", "abc");
  fsys::create_symlink(dir / "file", dir / "link");
  ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0600), 0);
  Hasher hasher;
  // The target is a readable regular file, so the error can come only from the link itself.
  EXPECT_TRUE(errorOf([&] { hasher.digest(dir / "link"); }).is(FileErrorKind::readUnknown));
  // A plain blocking open of a FIFO for reading waits for a writer, and there is none here, so the
  // type has to be refused without such a wait.
  EXPECT_TRUE(errorOf([&] { hasher.digest(dir / "fifo"); }).is(FileErrorKind::readUnknown));  // no hang
  EXPECT_TRUE(errorOf([&] { hasher.digest(dir / "missing"); }).is(FileErrorKind::readNoSuchFile));
}

class InventoryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    writeFile(dir / "item/a.txt", "abc");
    writeFile(dir / "item/sub/b", "");
    // Seen from item/sub the target resolves to item/a.txt. The link is therefore not dangling,
    // and a walk that followed it would find a real file to record.
    fsys::create_symlink("../a.txt", dir / "item/sub/link");
  }
  TempDir dir;
  ChecksumMap checksums;
  LinkMap links;
  Hasher hasher;
};

TEST_F(InventoryTest, KeepRecordsLinksAndLeavesThem) {
  inventory(dir / "item", "x", checksums, links, LinkHandling::keep, hasher);
  // Keys start with the given "x", not with the folder's real name "item". A folder is stored as
  // the word "directory" where a file has its digest, and the nested link has no entry here.
  EXPECT_EQ(checksums, (ChecksumMap{{"x", "directory"},
                                    {"x/a.txt", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
                                    {"x/sub", "directory"},
                                    {"x/sub/b", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"}}));
  EXPECT_EQ(links, (LinkMap{{"x/sub/link", "../a.txt"}}));
  EXPECT_TRUE(fsys::is_symlink(dir / "item/sub/link"));
}

TEST_F(InventoryTest, DetachDeletesTheLinksItRecords) {
  inventory(dir / "item", "x", checksums, links, LinkHandling::detach, hasher);
  EXPECT_EQ(links, (LinkMap{{"x/sub/link", "../a.txt"}}));
  // symlink_status looks at the link itself, so the check asks whether the link is gone and not
  // whether its target is.
  EXPECT_FALSE(fsys::exists(fsys::symlink_status(dir / "item/sub/link")));
}

TEST_F(InventoryTest, RefusesLinksAtTheTopOrInRejectModeAndSpecialFiles) {
  // The nested link made by SetUp triggers this refusal, so the call has to come before that link
  // is removed below.
  EXPECT_TRUE(errorOf([&] { inventory(dir / "item", "x", checksums, links, LinkHandling::reject, hasher); })
                  .is(FileErrorKind::readCorruptFile));
  fsys::create_symlink(dir / "item", dir / "top");
  // Both modes accept a link deeper in the tree, yet a link as the starting point must be refused.
  for (const LinkHandling mode : {LinkHandling::keep, LinkHandling::detach}) {
    EXPECT_TRUE(errorOf([&] { inventory(dir / "top", "x", checksums, links, mode, hasher); })
                    .is(FileErrorKind::readCorruptFile));
  }
  // The refused detach run must not have deleted the top link on its way out.
  EXPECT_TRUE(fsys::is_symlink(dir / "top"));
  // With the nested link gone, the FIFO is the one entry that is neither file nor folder, so the
  // last error must be about it.
  fsys::remove(dir / "item/sub/link");
  ASSERT_EQ(::mkfifo((dir / "item/sub/fifo").c_str(), 0600), 0);
  EXPECT_TRUE(errorOf([&] { inventory(dir / "item", "x", checksums, links, LinkHandling::keep, hasher); })
                  .is(FileErrorKind::readCorruptFile));
}

TEST(BackupInsideTest, ComparesResolvedPathsAndIdentity) {
  TempDir dir;
  fsys::create_directories(dir / "root/sub");
  fsys::create_directories(dir / "rootless");
  fsys::create_directory_symlink(dir / "root", dir / "alias");
  // The root counts as inside itself. Several paths do not exist yet, so the answer has to come
  // from the part that does. "rootless/x" shares the text prefix "root" but is a sibling, which a
  // plain string comparison would get wrong.
  const struct {
    std::string a;
    bool expected;
  } cases[] = {
      {dir / "root", true},           {dir / "root/sub/new", true}, {dir / "alias/new", true},
      {dir / "root/../root/x", true}, {dir / "rootless/x", false},  {dir / "new", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.a);
    EXPECT_EQ(inside(c.a, dir / "root"), c.expected);
  }
}

// A bind mount shows a folder under an unrelated path; only device and inode reveal
// it. Runs in a child with its own mount namespace, so nothing leaks out.
TEST(BackupInsideTest, RefusesDestinationsInsideABindMountOfTheSource) {
  testing::SampleLibrary sample;
  const std::string backup = sample.dir / "backup";
  exportBackup(sample.library.items(), sample.root, backup);
  fsys::create_directory(sample.dir / "library-mirror");
  fsys::create_directory(sample.dir / "backup-mirror");
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // The private remount comes before the bind mounts: a new namespace can still share mount
    // events with its parent, and the mirrors would then appear there too.
    if (::unshare(CLONE_NEWNS) != 0 || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
        ::mount(sample.root.c_str(), (sample.dir / "library-mirror").c_str(), nullptr, MS_BIND, nullptr) != 0 ||
        ::mount(backup.c_str(), (sample.dir / "backup-mirror").c_str(), nullptr, MS_BIND, nullptr) != 0) {
      ::_exit(77);
    }
    // An Error of another kind counts as not refused, as does an operation that succeeds.
    const auto refused = [](const std::function<void()>& operation) {
      try {
        operation();
      } catch (const Error& error) {
        return error.is(FileErrorKind::writeFileExists);
      }
      return false;
    };
    // Each result takes one bit of the exit status, the one channel back to the parent: 0 means
    // both were refused, 1 export went through, 2 restore went through, 3 both did. _exit skips
    // destructors and exit handlers, so the child does not clean up objects the parent still uses.
    const bool exportRefused =
        refused([&] { exportBackup(sample.library.items(), sample.root, sample.dir / "library-mirror/new"); });
    const bool restoreRefused = refused([&] { restore(backup, sample.dir / "backup-mirror/Files/new"); });
    ::_exit((exportRefused ? 0 : 1) | (restoreRefused ? 0 : 2));
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  // This test must precede the bit checks: 77 is odd, so 77 & 1 would be read as an accepted
  // export.
  if (WEXITSTATUS(status) == 77) GTEST_SKIP() << "no permission to bind-mount here";
  EXPECT_EQ(WEXITSTATUS(status) & 1, 0) << "export into a bind mount of the library";
  EXPECT_EQ(WEXITSTATUS(status) & 2, 0) << "restore into a bind mount of the backup";
  // The mirrors exist only in the child's namespace, but a write through one would land in the
  // real folder, where the parent can see it.
  EXPECT_FALSE(fsys::exists(sample.root + "/new"));
  EXPECT_FALSE(fsys::exists(backup + "/Files/new"));
}

TEST(BackupStageTest, RemovesTheStagingFolderWhenTheOperationFails) {
  TempDir dir;
  fsys::create_directory(dir / "source");
  std::string seen;
  EXPECT_THROW(stage(dir / "result", dir / "source",
                     [&](const std::string& staging) {
                       seen = staging;
                       writeFile(staging + "/partial", "x");
                       throw Error::file(FileErrorKind::readCorruptFile);
                     }),
               Error);
  EXPECT_TRUE(fsys::path(seen).filename().string().starts_with(".Stowpad-"));
  // The prefix ".Stowpad-" is 9 characters long, so exactly 36 must follow it.
  EXPECT_EQ(fsys::path(seen).filename().string().size(), 9u + 36u);
  testing::expectNothingAt(dir / "result");

  // The same destination is used again, which shows that the failed run left nothing that blocks a
  // later one.
  stage(dir / "result", dir / "source", [&](const std::string& staging) { writeFile(staging + "/done", "y"); });
  EXPECT_EQ(testing::readFile(dir / "result/done"), "y");
  // "result" exists now, so a name never created is passed instead. The helper scans the parent
  // folder, which is the same for both.
  testing::expectNothingAt(dir / "other");
}

}  // namespace
}  // namespace stowpad::MaterialBackup
