// copyLibrary: a verified copy of the whole library at a new folder.
#include <gtest/gtest.h>

#include "store_test_support.hpp"
#include "stowpad/platform/error.hpp"
#include "stowpad/platform/file_system.hpp"
#include "support/fault_harness.hpp"
#include "trash_test_support.hpp"

namespace stowpad {
namespace {

using testing::listNames;
using testing::MaterialLibrary;
using testing::readText;

// Each test copies or tries to copy one small library, then compares folder trees and stored
// contents with snapshots taken in the constructor. A refused or failed copy must leave the source
// matching those snapshots, except in the test that alters a source file on purpose. `expectCode`
// covers refusals, and `expectNoTraces` covers both the source and the folder where staging could
// be left behind.
class RelocationTest : public ::testing::Test {
 protected:
  RelocationTest() {
    m.add("a", "A", "png");
    m.add("b", std::string(200'000, 'b'), "mov");
    // No record names this file or the link below, so copying only what the records list would
    // miss both.
    testing::writeText(m.root + "/Recordings/Capture-1.mov", "loose");
    std::filesystem::create_symlink("Originals", m.root + "/link");
    // The snapshots come last because they must include the loose file and the link. `treeOf`
    // holds paths only, while `contents` holds what each record's item contains.
    before = testing::treeOf(m.root);
    contents = testing::storedContents(library);
  }

  void expectCode(const std::string& to, std::int64_t code, const char* message) {
    try {
      library.copyLibrary(to);
      // Reached only when the copy succeeds. An exception of a type other than `Error` is not
      // caught here and fails the test by itself.
      ADD_FAILURE() << "expected code " << code << " for " << to;
    } catch (const Error& error) {
      EXPECT_TRUE(error.is(ErrorDomain::application, code)) << error.description();
      EXPECT_EQ(error.description(), message);
    }
  }

  // Nothing of a migration is left beside `to`, and the library is as it was.
  void expectNoTraces(const std::string& parent) {
    for (const std::string& name : listNames(parent)) EXPECT_FALSE(name.starts_with(".Stowpad-migration-")) << name;
    // The tree comparison finds added or missing entries, even those without a record. The check
    // after it reopens the library from disk and compares the contents of recorded items.
    EXPECT_EQ(testing::treeOf(m.root), before);
    testing::expectIntact(m.root, contents);
  }

  MaterialLibrary m;
  Library& library = m.library;
  std::vector<std::string> before;
  std::map<Uuid, std::string> contents;
};

TEST_F(RelocationTest, CopiesEverythingAndOpensTheCopy) {
  // Neither `new` nor `parents` exists yet, so the copy has to create the folders above its
  // destination.
  const std::string to = m.dir / "new/parents/library";
  const Library copy = library.copyLibrary(to);
  EXPECT_EQ(copy.root(), to);
  EXPECT_EQ(copy.items(), library.items());
  EXPECT_EQ(testing::treeOf(to), before);
  // `treeOf` compares no bytes and the loose file belongs to no record, so its content needs a
  // check of its own.
  EXPECT_EQ(readText(to + "/Recordings/Capture-1.mov"), "loose");
  EXPECT_TRUE(std::filesystem::is_symlink(to + "/link"));
  // Copying does not move the open library: the source object still points at its old root.
  EXPECT_EQ(library.root(), m.root);
  expectNoTraces(m.dir / "new/parents");
}

TEST_F(RelocationTest, RefusesTheRootAndFoldersInsideIt) {
  std::filesystem::create_directories(m.dir / "outside");
  // This path does not begin with the root's, yet it leads into Originals. Comparing the path
  // texts alone would accept `outside/into/new`.
  std::filesystem::create_directory_symlink(m.root + "/Originals", m.dir / "outside/into");
  const char* inside = "Choose a different folder outside the current library.";
  for (const std::string& to : {m.root, m.root + "/", m.root + "/sub/new", m.root + "/../library/x",
                                m.dir / "outside/into/new"}) {
    SCOPED_TRACE(to);
    expectCode(to, 1, inside);
  }
  expectNoTraces(m.dir.path());
}

TEST_F(RelocationTest, RefusesAnExistingDestination) {
  std::filesystem::create_directories(m.dir / "empty");
  testing::writeText(m.dir / "file", "");
  // The link's target does not exist, so a check that follows links would take the name for free.
  std::filesystem::create_symlink(m.dir / "nowhere", m.dir / "dangling");
  for (const char* name : {"empty", "file", "dangling"}) {
    SCOPED_TRACE(name);
    expectCode(m.dir / name, 2, "Destination already exists. Choose a new library folder.");
  }
  expectNoTraces(m.dir.path());
}

TEST_F(RelocationTest, AFileChangedDuringTheCopyFailsWithCode3AndLeavesNothing) {
  const std::string to = m.dir / "copy";
  const std::string changing = library.checkedOwnedURL(library.items().front());
  // The counter makes every rewrite differ from the one before: "changed 1", then "changed 2".
  int copies = 0;
  try {
    // Each copied file changes the original of one stored file again, so that it
    // differs from whatever copy was made of it.
    library.copyLibrary(to, [&](std::uint64_t) { testing::writeText(changing, "changed " + std::to_string(++copies)); });
    FAIL() << "expected code 3";
  } catch (const Error& error) {
    EXPECT_TRUE(error.is(ApplicationErrorCode::copyIncomplete)) << error.description();
    EXPECT_EQ(error.description(), "Copied library is incomplete.");
  }
  // `symlink_status` does not follow links, so even a dangling link left at the destination would
  // count as existing.
  EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(to)));
  // `expectNoTraces` cannot be used here, because the callback has changed a stored file and the
  // source no longer matches `contents`.
  for (const std::string& name : listNames(m.dir.path())) EXPECT_FALSE(name.starts_with(".Stowpad-migration-")) << name;
}

TEST_F(RelocationTest, AnEmptyLibraryWithoutLibraryJsonCopies) {
  testing::TempDir other;
  const std::string root = other / "empty";
  std::filesystem::create_directories(root);
  const Library empty(root);
  // With the folder gone from the source, the Originals expected in the copy cannot come from
  // copying the tree.
  std::filesystem::remove(root + "/Originals");
  const Library copy = empty.copyLibrary(other / "copy");
  EXPECT_TRUE(copy.items().empty());
  EXPECT_TRUE(std::filesystem::is_directory(other / "copy/Originals"));
}

TEST_F(RelocationTest, RemovesMigrationFoldersOfKilledCopiesButNotOfARunningOne) {
  const std::string parent = m.dir / "dest";
  const std::string stale = parent + "/.Stowpad-migration-0A1B2C3D-0000-4000-8000-00000000ABCD";
  testing::writeText(stale + "/Originals/half", "half a copy");
  // This object must stay alive until the last check, since it stands for a copy still in progress
  // beside the stale folder.
  fs::StagingFolder running(parent, library_layout::kMigrationFolderPrefix);
  std::vector<std::string> reported;
  library.copyLibrary(parent + "/library", {}, [&](const fs::StagingFolder::Stale& found) {
    EXPECT_FALSE(found.failure) << found.failure->description();
    reported.push_back(found.path);
  });
  // Exactly one report is expected, so reporting the running folder as well would fail here.
  EXPECT_EQ(reported, std::vector<std::string>{stale});
  const std::string runningName(fs::lastComponent(running.path()));
  EXPECT_EQ(listNames(parent), (std::vector<std::string>{runningName, "library"}));
}

TEST_F(RelocationTest, EveryFailureLeavesNoCopyAndNoStagingFolder) {
  const std::string to = m.dir / "dest/library";
  const std::size_t fired = testing::forEveryFault(
      [&] { std::filesystem::remove_all(m.dir / "dest"); },
      [&] { library.copyLibrary(to); },
      [&](std::size_t n, bool failed) {
        SCOPED_TRACE("fault " + std::to_string(n));
        if (!failed) {
          EXPECT_EQ(testing::treeOf(to), before);
          return;
        }
        // A fault early in the copy can leave no `dest` at all, and then there is nothing to list.
        if (std::filesystem::exists(m.dir / "dest")) {
          // Only the final opening may leave the complete copy in place.
          if (std::filesystem::exists(to)) {
            // A destination that exists after a failure must hold the whole tree, never a part of
            // it.
            EXPECT_EQ(testing::treeOf(to), before);
          }
          for (const std::string& name : listNames(m.dir / "dest")) {
            EXPECT_FALSE(name.starts_with(".Stowpad-migration-")) << name;
          }
        }
        expectNoTraces(m.dir.path());
      });
  // Without this the test would also pass if no faults were injected at all.
  EXPECT_GT(fired, 5u);
}

}  // namespace
}  // namespace stowpad
