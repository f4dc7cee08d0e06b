// The link-free walk, the tree copy, links, moves across file systems and the inside test.
#include <gtest/gtest.h>

#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>

#include "core/platform/fault_injection.hpp"
#include "stowpad/platform/error.hpp"
#include "stowpad/platform/file_system.hpp"
#include "stowpad/platform/interruption.hpp"
#include "support/fault_harness.hpp"
#include "support/temp_dir.hpp"

namespace stowpad {
namespace {

using testing::TempDir;

// Builds the tree that most tests here share: a file of 5 bytes, one of 3 and a link. From
// tree/sub the link's target leads to the existing file beside the tree, so code that followed it
// would succeed and be noticed by its result. The tests call this once per temporary folder.
void makeTree(const TempDir& dir) {
  testing::writeFile(dir / "tree/a.txt", "alpha");
  // The length is given because the data begins with a zero byte, at which a plain C string would
  // end.
  testing::writeFile(dir / "tree/sub/b.bin", std::string("\0\1\2", 3));
  ASSERT_EQ(::symlink("../../outside", (dir / "tree/sub/link").c_str()), 0);
  testing::writeFile(dir / "outside", "must never be read through the link");
}

TEST(FileTreeTest, WalkReportsLinksWithoutFollowingThem) {
  TempDir dir;
  makeTree(dir);
  std::vector<std::pair<std::string, fs::EntryKind>> seen;
  fs::walkTree(dir / "tree", [&](const fs::TreeEntry& entry) { seen.emplace_back(entry.relativePath, entry.kind); });
  // The comparison includes the order: a folder comes before its contents, siblings are sorted by
  // name, and the root has an empty relative path.
  const std::vector<std::pair<std::string, fs::EntryKind>> expected = {
      {"", fs::EntryKind::directory},     {"a.txt", fs::EntryKind::file},     {"sub", fs::EntryKind::directory},
      {"sub/b.bin", fs::EntryKind::file}, {"sub/link", fs::EntryKind::link},
  };
  EXPECT_EQ(seen, expected);
}

TEST(FileTreeTest, WalkRefusesOrReportsFifosWithoutOpeningThem) {
  TempDir dir;
  testing::writeFile(dir / "tree/a", "a");
  ASSERT_EQ(::mkfifo((dir / "tree/fifo").c_str(), 0600), 0);  // opening it would block
  try {
    fs::walkTree(dir / "tree", [](const fs::TreeEntry&) {});
    FAIL();
  } catch (const Error& error) {
    EXPECT_TRUE(error.is(FileErrorKind::readUnknown)) << error.description();
  }
  std::size_t others = 0;
  fs::walkTree(
      dir / "tree", [&](const fs::TreeEntry& entry) { others += entry.kind == fs::EntryKind::other; },
      fs::OtherEntries::report);
  EXPECT_EQ(others, 1u);
  // Copying refuses the fifo too, and the folder it may have begun must be gone afterwards.
  EXPECT_THROW(fs::copyTree(dir / "tree", dir / "copy"), Error);
  EXPECT_FALSE(fs::entryFacts(dir / "copy"));
}

TEST(FileTreeTest, CopyReproducesLinksAsLinksAndCountsFiles) {
  TempDir dir;
  makeTree(dir);
  std::uint64_t bytes = 0;
  fs::copyTree(dir / "tree", dir / "copy", fs::TopLink::refuse, [&](std::uint64_t size) { bytes += size; });
  // 5 bytes of a.txt and 3 of b.bin; the link adds nothing.
  EXPECT_EQ(bytes, 8u);
  // The target text is kept as it was and not rewritten for the new place.
  EXPECT_EQ(fs::readLink(dir / "copy/sub/link"), "../../outside");
  EXPECT_TRUE(fs::sameContent(dir / "tree", dir / "copy"));
  testing::writeFile(dir / "copy/sub/b.bin", "changed");
  EXPECT_FALSE(fs::sameContent(dir / "tree", dir / "copy"));
}

TEST(FileTreeTest, CopyUnderEveryFaultLeavesNothing) {
  TempDir dir;
  makeTree(dir);
  // The first function clears the destination before a run, so that the check sees only what this
  // run left: nothing after a failure, a full copy otherwise.
  testing::forEveryFault([&] { std::filesystem::remove_all(dir / "copy"); },
                         [&] { fs::copyTree(dir / "tree", dir / "copy"); },
                         [&](std::size_t n, bool failed) {
                           if (failed) EXPECT_FALSE(fs::entryFacts(dir / "copy")) << "fault " << n;
                           else EXPECT_TRUE(fs::sameContent(dir / "tree", dir / "copy"));
                         });
}

TEST(FileTreeTest, AnInterruptionStopsACopyAndLeavesNothing) {
  TempDir dir;
  makeTree(dir);
  // The request outlives the call that made it, so this guard withdraws it on any way out of the
  // test; otherwise it could interrupt copies in later tests.
  struct Withdraw {
    ~Withdraw() { interruption::clear(); }
  } withdraw;
  const auto expectInterrupted = [](const std::function<void()>& copy) {
    try {
      copy();
      ADD_FAILURE() << "the copy ran to its end";
    } catch (const Error& error) {
      EXPECT_TRUE(error.is(ErrorDomain::posix, EINTR)) << error.description();
    }
  };
  // Asked for between two files of a tree, and before a file.
  expectInterrupted([&] {
    // The callback reports a file's size during the copy, so the request arrives after the first
    // file and stops the copy before the tree is complete.
    fs::copyTree(dir / "tree", dir / "copy", fs::TopLink::refuse, [](std::uint64_t) { interruption::request(); });
  });
  EXPECT_FALSE(fs::entryFacts(dir / "copy"));
  // The request from above has not been withdrawn, so this copy meets it at its very start.
  expectInterrupted([&] { fs::copyFileExclusive(dir / "tree/a.txt", dir / "single"); });
  EXPECT_FALSE(fs::entryFacts(dir / "single"));
  // Withdrawn, copies run to their end again.
  interruption::clear();
  fs::copyTree(dir / "tree", dir / "copy");
  EXPECT_TRUE(fs::sameContent(dir / "tree", dir / "copy"));
}

TEST(FileTreeTest, LinksAreReadAndMadeWithoutFollowingTheFolderAbove) {
  TempDir dir;
  ::mkdir((dir / "real").c_str(), 0755);
  ASSERT_EQ(::symlink("real", (dir / "alias").c_str()), 0);
  fs::createLink("some target\twith tab", dir / "real/l");
  EXPECT_EQ(fs::readLink(dir / "real/l"), "some target\twith tab");
  // The link l exists and is reachable by way of alias, but a parent folder that is itself a link
  // is refused.
  EXPECT_THROW(fs::readLink(dir / "alias/l"), Error);
  EXPECT_THROW(fs::createLink("x", dir / "alias/m"), Error);
  // Looking through the real folder shows that the refused call created nothing behind the alias.
  EXPECT_FALSE(fs::entryFacts(dir / "real/m"));
  try {
    // An existing name is reported and not replaced.
    fs::createLink("y", dir / "real/l");
    FAIL();
  } catch (const Error& error) {
    EXPECT_TRUE(error.is(FileErrorKind::writeFileExists)) << error.description();
  }
}

// The first rename reports EXDEV: the move then copies, compares and removes.
class CrossDeviceRename {
 public:
  // The hook receives the address of renamed_, so the object must stay in place while it is
  // installed; this is why copying is deleted.
  CrossDeviceRename() { faults::install(&hook, &renamed_); }
  ~CrossDeviceRename() { faults::uninstall(); }
  CrossDeviceRename(const CrossDeviceRename&) = delete;
  CrossDeviceRename& operator=(const CrossDeviceRename&) = delete;

 private:
  static int hook(faults::Operation operation, void* renamed) {
    // Only the first rename fails. Later ones pass, so that renames made by the fallback itself
    // can succeed.
    if (operation != faults::Operation::rename || *static_cast<bool*>(renamed)) return 0;
    *static_cast<bool*>(renamed) = true;
    return EXDEV;
  }
  bool renamed_ = false;
};

TEST(FileTreeTest, MoveAcrossFileSystemsCopiesVerifiesThenRemoves) {
  TempDir dir;
  makeTree(dir);
  {
    // The inner block ends the object's life, and with it the hook, before the results are
    // checked.
    CrossDeviceRename exdev;
    fs::moveItem(dir / "tree", dir / "moved");
  }
  EXPECT_FALSE(fs::entryFacts(dir / "tree"));
  EXPECT_EQ(testing::readFile(dir / "moved/a.txt"), "alpha");
  EXPECT_EQ(fs::readLink(dir / "moved/sub/link"), "../../outside");

  // A real second file system, when the machine has one.
  struct stat here {};
  struct stat shm {};
  // Different device numbers mean that a rename between the two places really fails with EXDEV,
  // without the hook.
  if (::stat(dir.path().c_str(), &here) == 0 && ::stat("/dev/shm", &shm) == 0 && here.st_dev != shm.st_dev &&
      ::access("/dev/shm", W_OK) == 0) {
    // The process id keeps test runs at the same time from using the same name.
    const std::string away = "/dev/shm/stowpad-move-" + std::to_string(::getpid());
    fs::moveItem(dir / "moved", away);
    // Moving back tests the other direction and also clears the shared folder.
    fs::moveItem(away, dir / "back");
    EXPECT_EQ(testing::readFile(dir / "back/sub/b.bin"), std::string("\0\1\2", 3));
    EXPECT_FALSE(fs::entryFacts(away));
  }
}

TEST(FileTreeTest, FailedCrossDeviceMoveKeepsTheOriginal) {
  TempDir dir;
  makeTree(dir);
  // Each round fails one step later than the round before. The loop ends when n is larger than the
  // number of steps, so that the planned fault no longer occurs.
  for (std::size_t n = 1;; ++n) {
    std::filesystem::remove_all(dir / "moved");
    bool failed = false;
    bool fired = false;
    {
      // The first rename reports EXDEV; then step n of the copy fails.
      struct Plan {
        std::size_t n;
        std::size_t steps = 0;
        bool fired = false;
      } plan{n};
      faults::install(
          [](faults::Operation operation, void* context) {
            auto* p = static_cast<Plan*>(context);
            // The first rename sets steps to 1. In round 1 the next operation raises it to 2,
            // which equals n + 1, so the first step after the rename fails; round 2 fails the one
            // after that.
            if (operation == faults::Operation::rename && p->steps == 0) {
              ++p->steps;
              return EXDEV;
            }
            if (++p->steps == p->n + 1) {
              p->fired = true;
              return EIO;
            }
            return 0;
          },
          &plan);
      try {
        fs::moveItem(dir / "tree", dir / "moved");
      } catch (const Error&) {
        failed = true;
      }
      // Removed before the checks below, which use the file system themselves.
      faults::uninstall();
      // Copied out because plan ends with this block.
      fired = plan.fired;
    }
    if (!fired) break;
    if (!failed) continue;  // only the removal of the original's leftovers failed
    // Whatever step failed, the item is whole at exactly one of the two names.
    EXPECT_NE(fs::entryFacts(dir / "tree").has_value(), fs::entryFacts(dir / "moved").has_value()) << n;
    const std::string at = fs::entryFacts(dir / "tree") ? "tree" : "moved";
    EXPECT_EQ(testing::readFile(dir / (at + "/a.txt")), "alpha") << n;
    EXPECT_EQ(fs::readLink(dir / (at + "/sub/link")), "../../outside") << n;
  }
}

TEST(FileTreeTest, InsideComparesPathsAndFileIdentity) {
  TempDir dir;
  ::mkdir((dir / "root").c_str(), 0755);
  ::mkdir((dir / "root/sub").c_str(), 0755);
  ::mkdir((dir / "other").c_str(), 0755);
  ASSERT_EQ(::symlink("root/sub", (dir / "into").c_str()), 0);
  struct Case {
    std::string candidate;
    bool inside;
  };
  // The root counts as inside itself, and the last components need not exist. The path through
  // "into" is inside because the link leads to root/sub, while "rootish" only shares the first
  // letters and "root/../other" leaves the root again.
  const std::vector<Case> cases = {
      {dir / "root", true},          {dir / "root/", true},           {dir / "root/new/deeper", true},
      {dir / "root/sub/../x", true}, {dir / "into/new", true},        {dir / "other/new", false},
      {dir / "rootish", false},      {dir / "root/../other", false},
  };
  for (const Case& c : cases) EXPECT_EQ(fs::isInside(c.candidate, dir / "root"), c.inside) << c.candidate;

  // A bind mount is another spelling that no path comparison sees.
  ::mkdir((dir / "mnt").c_str(), 0755);
  // Mounting needs privileges, so without them this part is passed over and does not fail.
  if (::mount((dir / "root").c_str(), (dir / "mnt").c_str(), nullptr, MS_BIND, nullptr) == 0) {
    // The two paths share no prefix below the temporary folder, so only the identity of the
    // mounted folder can show that they are the same.
    EXPECT_TRUE(fs::isInside(dir / "mnt/new", dir / "root"));
    ::umount((dir / "mnt").c_str());
  }
}

}  // namespace
}  // namespace stowpad
