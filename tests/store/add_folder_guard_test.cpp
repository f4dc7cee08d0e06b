// Adding a folder that holds the library, or lies inside it, is refused before
// anything is copied, however the folder is spelled (links, "..", a bind mount).
#include <sched.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>

#include <gtest/gtest.h>

#include "store_test_support.hpp"
#include "stowpad/store/library.hpp"

namespace stowpad {
namespace {

using testing::at;
using testing::TempDir;
using testing::treeOf;

// The fixture puts the library one level below home, so the tests can name a folder above it, a
// folder inside it and a sibling. The constructor body runs after the members are built, so the
// library is already open when the note goes in.
class AddFolderGuardTest : public ::testing::Test {
 protected:
  AddFolderGuardTest() {
    // This note makes the item count 1 before a test starts. A refused folder must leave it at 1.
    library.addText("a note", std::nullopt, std::nullopt, CaptureSource::manual, std::nullopt);
    testing::writeText(dir / "home/beside/a.txt", "a");
  }

  // The error code of adding `source`, or 0 when it was added.
  std::int64_t addFolder(const std::string& source) {
    // The message must contain the source as the caller spelled it, not a resolved form of it.
    try {
      library.addFile(source, "folder", std::nullopt, std::nullopt, at("2024-05-05T10:00:00Z"), CaptureSource::manual,
                      std::nullopt, std::nullopt);
      return 0;
    } catch (const Error& error) {
      EXPECT_EQ(error.domain(), ErrorDomain::application) << error.description();
      EXPECT_NE(error.description().find(source), std::string::npos) << error.description();
      return error.code();
    }
  }

  // The order of these three members matters: root is built from dir, and library is opened at
  // root.
  TempDir dir;
  std::string root = dir / "home/library";
  Library library{root};
};

TEST_F(AddFolderGuardTest, RefusesEverySpellingOfAFolderAroundOrInsideTheLibrary) {
  std::filesystem::create_directory_symlink(dir / "home", dir / "home-link");
  std::filesystem::create_directory_symlink(root + "/Originals", dir / "originals-link");
  // One snapshot serves the whole loop, so a copy left behind by one spelling would also fail the
  // checks after it.
  const std::vector<std::string> tree = treeOf(dir / "home");
  const std::string sources[] = {
      root, dir / "home", dir.path(), dir / "home-link", dir / "home/beside/../library/..", root + "/Originals",
      dir / "originals-link",
  };
  for (const std::string& source : sources) {
    EXPECT_EQ(addFolder(source), static_cast<std::int64_t>(ApplicationErrorCode::sourceOverlapsLibrary)) << source;
    EXPECT_EQ(library.items().size(), 1u) << source;
    EXPECT_EQ(treeOf(dir / "home"), tree) << "something was copied for " << source;
  }
  // The sibling neither holds the library nor lies inside it, so it is accepted and the count goes
  // from 1 to 2.
  EXPECT_EQ(addFolder(dir / "home/beside"), 0);
  EXPECT_EQ(library.items().size(), 2u);
}

TEST_F(AddFolderGuardTest, RefusesAFolderThatHoldsTheLibraryThroughABindMount) {
  // In a mount namespace of its own, so that nothing outlives the test.
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // Private propagation keeps the mounts below out of the parent's namespace. Exit status 77
    // tells the parent to skip.
    if (::unshare(CLONE_NEWNS) != 0 || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) ::_exit(77);
    std::filesystem::create_directories(dir / "view");
    // A bind mount is not a link, so resolving the path of view does not lead back to home.
    if (::mount((dir / "home").c_str(), (dir / "view").c_str(), nullptr, MS_BIND, nullptr) != 0) ::_exit(77);
    ::_exit(addFolder(dir / "view") == static_cast<std::int64_t>(ApplicationErrorCode::sourceOverlapsLibrary) ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  if (WEXITSTATUS(status) == 77) GTEST_SKIP() << "no bind mounts here";
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

}  // namespace
}  // namespace stowpad
