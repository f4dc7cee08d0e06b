// The named-box save records only paths whose files it saw, and tells its handler
// about old copies it could not remove after a save that succeeded. Large libraries,
// whose files two threads look at first, report the same problems in the same order.
#include <filesystem>
#include <fstream>
#include <functional>

#include <gtest/gtest.h>

#include "core/platform/fault_injection.hpp"
#include "store/store_test_support.hpp"
#include "stowpad/platform/file_system.hpp"
#include "stowpad/store/library.hpp"
#include "support/library_records.hpp"

namespace stowpad {
namespace {

using testing::at;
using testing::readText;
using testing::TempDir;

// Members are built in this order and destroyed in reverse: root needs dir, library needs root,
// and the library is gone before its folder.
class NamedBoxVerificationTest : public ::testing::Test {
 protected:
  // UTC is set before any note exists, so dates the library works out do not depend on the
  // machine's zone.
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
    // With the switch made first, both files already lie in their box, so the save below has
    // nothing to move and must still look at them.
    if (enabledFirst) subject.enableNamedBoxes();
    std::filesystem::remove(subject.checkedOwnedURL(subject.items()[1]));
    const std::string before = readText(fresh / "library/library.json");
    const std::vector<Capture> items = subject.items();

    try {
      if (enabledFirst) subject.save();
      else subject.enableNamedBoxes();
      FAIL() << "saved a record whose file is gone";
    } catch (const Error& error) {
      EXPECT_TRUE(error.is(FileErrorKind::readNoSuchFile)) << error.description();
      // The message has to carry the id of the record whose file is missing, not that of the other
      // one.
      EXPECT_NE(error.description().find(lost.id.string()), std::string::npos) << error.description();
    }
    EXPECT_EQ(subject.items(), items);
    EXPECT_EQ(readText(fresh / "library/library.json"), before);
    // The other file must still be where its record says; in the second round any move begun for
    // it has to be undone.
    EXPECT_TRUE(fs::entryFacts(subject.checkedOwnedURL(subject.items()[0])).has_value()) << kept.name;
  }
}

// A non-zero result is the errno the operation fails with, and 0 lets it go ahead, so only
// removals fail.
int failEveryRemoval(faults::Operation operation, void*) { return operation == faults::Operation::remove ? EIO : 0; }

TEST_F(NamedBoxVerificationTest, TellsTheHandlerWhenAnOldCopyStays) {
  addNote("one");
  addNote("two");
  std::vector<Error> told;
  // The handler holds a reference to told, a local that dies before the fixture's library, so it
  // must not be called once this test has ended.
  library.setCleanupFailed([&](const Error& error) { told.push_back(error); });
  faults::install(failEveryRemoval, nullptr);
  try {
    // Two notes give two old names to remove. Those removals come after the new records are
    // written, so their failure must not come out as an exception here.
    library.enableNamedBoxes();
  } catch (...) {
    // The hook is taken out on the error path too; otherwise removals would go on failing after
    // this test.
    faults::uninstall();
    throw;
  }
  faults::uninstall();

  // The save stands: the records name their new places, whose files exist.
  EXPECT_NO_THROW(Library(root, Library::Opening::existingWithFiles));
  EXPECT_TRUE(Library(root, Library::Opening::existing).namedBoxes());
  ASSERT_EQ(told.size(), 2u) << "one for each old copy left in Originals";
  for (const Error& error : told) EXPECT_TRUE(error.is(ErrorDomain::posix, EIO)) << error.description();
  // Originals can only go once it is empty, and both old copies are still in it.
  EXPECT_EQ(std::filesystem::directory_entry(root + "/Originals").exists(), true);

  // Without a handler the same failure passes as before.
  told.clear();
  library.setCleanupFailed({});
  EXPECT_NO_THROW(library.save());
}

// A library of `count` notes over 30 days, the first half archived in daily
// collections, switched to named boxes.
Library largeNamedBoxLibrary(const std::string& root, std::size_t count) {
  std::filesystem::create_directories(root + "/Originals");
  Library library(root);
  library.setCalendar(Calendar::utc());
  const Timestamp start = at("2024-01-01T08:00:00Z");
  for (std::size_t i = 0; i < count; ++i) {
    const std::string text = "Note " + std::to_string(i);
    // The whole-number division gives the day: with 3000 notes, record 250 gets 250 * 30 / 3000 =
    // 2, so 3 January. Adding i seconds keeps every time distinct and in library order.
    Capture note(text, "text", Uuid::random().string() + ".txt", text,
                 Timestamp{start.seconds + static_cast<double>(i * 30 / count) * 86400.0 + static_cast<double>(i)},
                 std::nullopt, std::nullopt, CaptureSource::manual, CaptureCategory::text, CaptureOrigin::quickNote);
    std::ofstream(root + "/Originals/" + note.file) << text;
    testing::records(library).push_back(std::move(note));
  }
  // 15 days after the start is 16 January, 08:00. Of 3000 records, 0 to 1499 fall on 1 to 15
  // January and are archived; record 1500, at 08:25 on the 16th, stays home.
  library.rollover(Timestamp{start.seconds + 15 * 86400.0}, Calendar::utc());
  library.save();
  library.enableNamedBoxes();
  return library;
}

TEST(NamedBoxLargeSaveTest, ReportsTheFirstProblemInLibraryOrder) {
  constexpr std::size_t kCount = 3000;
  const auto fileOf = [](const Library& library, std::size_t i) { return library.checkedOwnedURL(library.items()[i]); };
  struct Case {
    const char* what;
    std::function<void(Library&)> spoil;
    std::size_t culprit;  // the record the error must name
    FileErrorKind kind;
  };
  const Case cases[] = {
      {"two files gone", [&](Library& l) {
         // The later record is spoilt first, so neither the order of the removals nor the thread
         // that finishes first may decide which error is reported: 1200 comes before 2500.
         std::filesystem::remove(fileOf(l, 2500));
         std::filesystem::remove(fileOf(l, 1200));
       }, 1200, FileErrorKind::readNoSuchFile},
      {"a link before a gone file", [&](Library& l) {
         std::filesystem::remove(fileOf(l, 2900));
         const std::string link = fileOf(l, 1700);
         std::filesystem::remove(link);
         // The link leads to a file that exists, so the save must refuse it for being a link and
         // not for a missing target.
         std::filesystem::create_symlink(fileOf(l, 10), link);
       }, 1700, FileErrorKind::writeInvalidFileName},
      {"a gone file in the first collection", [&](Library& l) {
         std::filesystem::remove(fileOf(l, 2999));
         std::filesystem::remove(fileOf(l, 3));
       }, 3, FileErrorKind::readNoSuchFile},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    Library library = largeNamedBoxLibrary(dir / "library", kCount);
    c.spoil(library);
    const std::string before = readText(dir / "library/library.json");
    const std::vector<Capture> items = library.items();
    const std::string culpritPath = Library::relativePath(items[c.culprit]);
    try {
      library.save();
      // Unlike FAIL, this does not return, so the checks below and the remaining cases still run.
      ADD_FAILURE() << "saved a library with a spoilt file";
    } catch (const Error& error) {
      EXPECT_TRUE(error.is(c.kind)) << error.description();
      // A gone file is reported by the record's id, a link by its path in the library.
      const std::string named = c.kind == FileErrorKind::readNoSuchFile ? items[c.culprit].id.string() : culpritPath;
      EXPECT_NE(error.description().find(named), std::string::npos) << error.description();
    }
    EXPECT_EQ(library.items(), items);
    EXPECT_EQ(readText(dir / "library/library.json"), before);
  }
}

TEST(NamedBoxLargeSaveTest, MovesOnlyWhatIsOutOfPlace) {
  TempDir dir;
  const std::string root = dir / "library";
  Library library = largeNamedBoxLibrary(root, 3000);
  // One record back in Originals, as before the switch; everything else in place.
  Capture& moved = testing::records(library)[2200];
  // Copied, because storagePath is cleared below and the old value is needed for the expected
  // records.
  const std::string boxPath = *moved.storagePath;
  std::filesystem::create_directories(root + "/Originals");  // the switch left it empty, and removed it
  std::filesystem::rename(root + "/" + boxPath, root + "/Originals/" + moved.file);
  // A record without storagePath is looked for in Originals under its file name.
  moved.storagePath.reset();
  const std::vector<Capture> expected = [&] {
    std::vector<Capture> items = library.items();
    items[2200].storagePath = boxPath;
    return items;
  }();

  library.save();
  EXPECT_EQ(library.items(), expected);
  EXPECT_EQ(Library(root, Library::Opening::existing).items(), expected);
  EXPECT_EQ(readText(root + "/" + boxPath), "Note 2200");
  EXPECT_FALSE(std::filesystem::exists(root + "/Originals/" + expected[2200].file));
}

}  // namespace
}  // namespace stowpad
