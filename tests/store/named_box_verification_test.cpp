// The named-box save records only paths whose files it saw, and tells its handler
// about old copies it could not remove after a save that succeeded.
#include <filesystem>

#include <gtest/gtest.h>

#include "core/platform/fault_injection.hpp"
#include "store_test_support.hpp"
#include "stowpad/platform/file_system.hpp"
#include "stowpad/store/library.hpp"

namespace stowpad {
namespace {

using testing::at;
using testing::readText;
using testing::TempDir;

// The calendar is set to UTC so that the days in box folder names do not depend on the machine's
// zone. Member order matters: root is built from dir and library from root, and the library is
// destroyed before its folder.
class NamedBoxVerificationTest : public ::testing::Test {
 protected:
  NamedBoxVerificationTest() { library.setCalendar(Calendar::utc()); }

  Capture addNote(const std::string& text) {
    return library.addText(text, std::nullopt, std::nullopt, CaptureSource::manual, std::nullopt,
                           at("2024-05-05T10:00:00Z"));
  }

  TempDir dir;
  std::string root = dir / "library";
  Library library{root};
};

TEST_F(NamedBoxVerificationTest, RefusesToRecordAPathWhoseFileIsGone) {
  // Where the file should be, in place or still to be moved: either way nothing is saved.
  for (const bool enabledFirst : {true, false}) {
    SCOPED_TRACE(enabledFirst ? "already in its box" : "still in Originals");
    TempDir fresh;
    Library subject(fresh / "library");
    subject.setCalendar(Calendar::utc());
    const Capture kept = subject.addText("kept", std::nullopt, std::nullopt, CaptureSource::manual, std::nullopt);
    const Capture lost = subject.addText("lost", std::nullopt, std::nullopt, CaptureSource::manual, std::nullopt);
    // With the switch made here, both files already lie in their box and the later save only has
    // to find them. Without it, the enabling call below meets the missing file while that file
    // still has to be moved.
    if (enabledFirst) subject.enableNamedBoxes();
    std::filesystem::remove(subject.checkedOwnedURL(subject.items()[1]));
    const std::string before = readText(fresh / "library/library.json");
    const std::vector<Capture> items = subject.items();

    try {
      if (enabledFirst) subject.saveNamedBoxes();
      else subject.enableNamedBoxes();
      FAIL() << "saved a record whose file is gone";
    } catch (const Error& error) {
      EXPECT_TRUE(error.is(FileErrorKind::readNoSuchFile)) << error.description();
      EXPECT_NE(error.description().find(lost.id.string()), std::string::npos) << error.description();
    }
    EXPECT_EQ(subject.items(), items);
    EXPECT_EQ(readText(fresh / "library/library.json"), before);
    // The records were just found unchanged, so this looks for the surviving file at its old
    // place: a move made ahead of the failure must have been undone.
    EXPECT_TRUE(fs::entryFacts(subject.checkedOwnedURL(subject.items()[0])).has_value()) << kept.name;
  }
}

// Fault hook: a nonzero result is the errno the operation fails with, and 0 lets it run. Writes
// and renames therefore work, and just the removal of old names fails.
int failEveryRemoval(faults::Operation operation, void*) { return operation == faults::Operation::remove ? EIO : 0; }

TEST_F(NamedBoxVerificationTest, TellsTheHandlerWhenAnOldCopyStays) {
  addNote("one");
  addNote("two");
  std::vector<Error> told;
  library.setCleanupFailed([&](const Error& error) { told.push_back(error); });
  // The hook is taken out on both ways out of the call, or it would go on failing removals in
  // whatever runs next.
  faults::install(failEveryRemoval, nullptr);
  try {
    library.enableNamedBoxes();
  } catch (...) {
    faults::uninstall();
    throw;
  }
  faults::uninstall();

  // The save stands: the records name their new places, whose files exist.
  EXPECT_NO_THROW(Library::openExisting(root));
  EXPECT_TRUE(Library::readExisting(root).namedBoxes());
  ASSERT_EQ(told.size(), 2u) << "one for each old copy left in Originals";
  for (const Error& error : told) EXPECT_TRUE(error.is(ErrorDomain::posix, EIO)) << error.description();
  // Originals goes away once it is empty; here the two old names still lie in it.
  EXPECT_EQ(std::filesystem::directory_entry(root + "/Originals").exists(), true);

  // Without a handler the same failure passes as before.
  told.clear();
  library.setCleanupFailed({});
  EXPECT_NO_THROW(library.saveNamedBoxes());
}

}  // namespace
}  // namespace stowpad
