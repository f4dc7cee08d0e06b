/*
 * Exercises the naming of box folders and the moves a save makes when a library keeps its files in
 * them. The first tests work on folder names and paths alone; the rest run a real library in a
 * temporary folder. There a test adds materials, switches to named boxes, in some cases archives,
 * renames or restores, and then compares the records with the files on disk. Some tests put an
 * obstacle in the way or inject faults, since a failed save has to leave records and files as they
 * were.
 */
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

#include <gtest/gtest.h>

#include "stowpad/platform/file_system.hpp"
#include "store_test_support.hpp"
#include "support/fault_harness.hpp"
#include "stowpad/platform/error.hpp"
#include "stowpad/store/library.hpp"
#include "support/library_records.hpp"

namespace stowpad {
namespace {

using testing::at;
using testing::expectIntact;
using testing::readText;
using testing::storedContents;
using testing::TempDir;
using testing::treeOf;
using testing::writeText;

// The capture date, 1 May, differs from the collection date, 5 May, so an expected folder name
// shows which of the two was used.
Capture archivedIn(const char* batch, std::optional<std::string> kind, std::optional<std::string> name,
                   std::optional<std::int64_t> number) {
  Capture capture("photo.png", "image", "f.png", std::nullopt, at("2024-05-01T10:00:00Z"), std::nullopt, std::nullopt,
                  std::nullopt, std::nullopt, std::nullopt);
  capture.archived = true;
  capture.batch = Uuid::parse(batch);
  capture.collectionKind = std::move(kind);
  capture.collectionName = std::move(name);
  capture.collectionNumber = number;
  capture.collectionDate = at("2024-05-05T10:00:00Z");
  return capture;
}

TEST(BoxFolderTest, NamesFoldersAfterDateLabelNumberAndBatch) {
  const char* batch = "ABCDEF12-0000-4000-8000-000000000000";
  const Calendar utc = Calendar::utc();
  struct Case {
    Capture capture;
    std::string expected;
  };
  // home is not archived and noBatch has no batch, so both belong in the current box. noDate falls
  // back to the capture date, 1 May; its missing kind and number become 历史收纳 and 0.
  Capture home = archivedIn(batch, "daily", std::nullopt, 2);
  home.archived = false;
  Capture noBatch = archivedIn(batch, "daily", std::nullopt, 2);
  noBatch.batch.reset();
  Capture noDate = archivedIn(batch, std::nullopt, std::nullopt, std::nullopt);
  noDate.collectionDate.reset();
  // The kind weekly gets the same label as a missing one. A collection name replaces the label,
  // with the slash and the colon each turned into a dash: Trip/2024: Rome becomes Trip-2024- Rome.
  // The last part is the first six characters of the batch id.
  const Case cases[] = {
      {archivedIn(batch, "daily", std::nullopt, 2), "2024-05-05_每日收纳_2_ABCDEF"},
      {archivedIn(batch, "manual", std::nullopt, 7), "2024-05-05_手动收纳_7_ABCDEF"},
      {archivedIn(batch, "weekly", std::nullopt, 1), "2024-05-05_历史收纳_1_ABCDEF"},
      {archivedIn(batch, "daily", std::string("Trip/2024: Rome"), 3), "2024-05-05_Trip-2024- Rome_3_ABCDEF"},
      {noDate, "2024-05-01_历史收纳_0_ABCDEF"},
      {home, "当前盒子"},
      {noBatch, "当前盒子"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.expected);
    EXPECT_EQ(Library::folder(c.capture, utc), c.expected);
  }
  // Kiritimati is 14 hours ahead of UTC, so 10:00 on 5 May is midnight at the start of 6 May
  // there: the date follows the calendar passed in.
  EXPECT_EQ(Library::folder(archivedIn(batch, "daily", std::nullopt, 2), Calendar::zone("Pacific/Kiritimati")),
            "2024-05-06_每日收纳_2_ABCDEF");
}

TEST(BoxFolderTest, LongNamesStillFitInOneFileName) {
  // 90 spaces and 90 characters of three bytes each make 360 bytes, over the 255 that one file
  // name may have.
  const std::string cjk = std::string(90, ' ') + [] {
    std::string s;
    for (int i = 0; i < 90; ++i) s += "盒";
    return s;
  }();
  // The smallest 64-bit number is the longest to write, 20 characters with its sign, so the number
  // takes all the room it can.
  Capture capture = archivedIn("ABCDEF12-0000-4000-8000-000000000000", "daily", cjk,
                               std::numeric_limits<std::int64_t>::min());
  capture.name = cjk;
  const std::string path = Library::namedBoxPath(capture, Calendar::utc());
  const std::string folder(fs::parentPath(path));
  EXPECT_LE(folder.size(), 255u);
  EXPECT_LE(fs::lastComponent(path).size(), 255u);
}

class NamedBoxesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* tz = std::getenv("TZ");
    if (tz != nullptr) savedTz_ = tz;
    ::setenv("TZ", "UTC", 1);
  }
  void TearDown() override {
    if (savedTz_) ::setenv("TZ", savedTz_->c_str(), 1);
    else ::unsetenv("TZ");
  }

  // Returns a reference into the library's own records, so a test can change the record directly.
  // A later add can move the records and leave it dangling; tests that need the values longer copy
  // them.
  Capture& add(const std::string& name, const std::string& content) {
    writeText(dir / name, content);
    library.addFile(dir / name, "image", std::nullopt, std::nullopt, at("2024-05-05T10:00:00Z"), CaptureSource::manual,
                    std::nullopt, std::nullopt);
    return testing::records(library).back();
  }
  std::string prefix(const Capture& capture) { return capture.id.string().substr(0, 8); }

  TempDir dir;
  std::string root = dir / "library";
  Library library{root};
  std::optional<std::string> savedTz_;
};

TEST_F(NamedBoxesTest, EnablingMovesFilesIntoBoxFoldersAndWritesTheMarker) {
  library.addText("a note", std::nullopt, std::nullopt, CaptureSource::manual, std::nullopt);
  const Capture note = library.items().back();
  const Capture photo = add("photo.png", "png bytes");
  // A file name cannot hold a slash, so the file is added as a:b.png and its record renamed
  // afterwards; the box must then show a-b.png.
  writeText(dir / "a:b.png", "slashes");
  library.addFile(dir / "a:b.png", "image", std::nullopt, std::nullopt, at("2024-05-05T10:00:00Z"),
                  CaptureSource::manual, std::nullopt, std::nullopt);
  testing::records(library).back().name = "a/b.png";
  const Capture slashed = library.items().back();
  const auto contents = storedContents(library);
  struct stat before {};
  ASSERT_EQ(::lstat(library.checkedOwnedURL(photo).c_str(), &before), 0);

  library.enableNamedBoxes();
  EXPECT_TRUE(library.namedBoxes());
  // Files are given their new names, not copied: the same file, now with one name.
  struct stat after {};
  ASSERT_EQ(::lstat(library.checkedOwnedURL(library.items()[1]).c_str(), &after), 0);
  EXPECT_EQ(after.st_ino, before.st_ino);
  EXPECT_EQ(after.st_nlink, 1u);
  EXPECT_EQ(readText(root + "/.box-layout"), "1");
  EXPECT_EQ(library.items()[0].storagePath, "当前盒子/" + prefix(note) + "_Note.txt");
  EXPECT_EQ(library.items()[1].storagePath, "当前盒子/" + prefix(photo) + "_photo.png");
  EXPECT_EQ(library.items()[2].storagePath, "当前盒子/" + prefix(slashed) + "_a-b.png");
  EXPECT_FALSE(fs::entryFacts(root + "/Originals"));  // emptied and removed
  expectIntact(root, contents);
  EXPECT_TRUE(Library(root, Library::Opening::existingWithFiles).namedBoxes());

  // A second run moves nothing and only rewrites library.json.
  const auto tree = treeOf(root);
  library.enableNamedBoxes();
  EXPECT_EQ(treeOf(root), tree);
}

TEST_F(NamedBoxesTest, AnOldNameLeftBesideTheNewOneIsTakenOverWithoutMovingAnything) {
  // A save stopped before it removed an old name leaves two links to one file; the
  // next save back to that name must never take the file away from both names.
  const Capture photo = add("photo.png", "png bytes");
  library.enableNamedBoxes();
  const std::string home = library.checkedOwnedURL(library.items()[0]);
  const Uuid batch = *library.archive(std::nullopt, at("2024-05-05T12:00:00Z"), Calendar::utc(), "daily", std::nullopt);
  library.save();
  const std::string boxed = library.checkedOwnedURL(library.items()[0]);
  // Archiving emptied the current box and its folder was removed, so create_directory must report
  // a new one here.
  ASSERT_TRUE(std::filesystem::create_directory(std::string(fs::parentPath(home))));
  ASSERT_EQ(::link(boxed.c_str(), home.c_str()), 0);
  {
    testing::FaultPlan renames(2, faults::Operation::rename);
    // restore saves by itself, so the plan counts the renames of a whole save. Moving the file by
    // a rename would add a second one.
    library.restore(batch, at("2024-05-06T00:00:00Z"));
    EXPECT_EQ(renames.steps(), 1u) << "library.json's replacement is the only rename";
  }
  EXPECT_EQ(library.checkedOwnedURL(library.items()[0]), home);
  EXPECT_EQ(readText(home), "png bytes");
  EXPECT_FALSE(fs::entryFacts(boxed)) << "the old name is removed once library.json names the other";
  EXPECT_EQ(treeOf(root), (std::vector<std::string>{".box-layout", "library.json", "当前盒子/",
                                                     "当前盒子/" + prefix(photo) + "_photo.png"}));
}

TEST_F(NamedBoxesTest, ArchivingRenamingAndRestoringMoveFilesOnSave) {
  const Capture photo = add("photo.png", "png bytes");
  library.enableNamedBoxes();
  const Uuid batch = *library.archive(std::nullopt, at("2024-05-05T12:00:00Z"), Calendar::utc(), "daily", std::nullopt);
  library.save();
  const std::string box = "2024-05-05_每日收纳_1_" + batch.string().substr(0, 6);
  EXPECT_EQ(library.items()[0].storagePath, box + "/" + prefix(photo) + "_photo.png");
  EXPECT_FALSE(fs::entryFacts(root + "/当前盒子"));  // the empty box folder went
  // The new name takes effect on disk at once, with no save() here; date, number and batch part
  // stay the same.
  library.renameCollection(batch, std::string("Rome"));
  const std::string renamed = "2024-05-05_Rome_1_" + batch.string().substr(0, 6);
  EXPECT_EQ(library.items()[0].storagePath, renamed + "/" + prefix(photo) + "_photo.png");
  EXPECT_FALSE(fs::entryFacts(root + "/" + box));
  library.restore(batch, at("2024-05-06T00:00:00Z"));
  library.save();
  EXPECT_EQ(library.items()[0].storagePath, "当前盒子/" + prefix(photo) + "_photo.png");
  EXPECT_EQ(readText(library.checkedOwnedURL(library.items()[0])), "png bytes");
  EXPECT_EQ(treeOf(root), (std::vector<std::string>{".box-layout", "library.json", "当前盒子/",
                                                     "当前盒子/" + prefix(photo) + "_photo.png"}));
}

TEST_F(NamedBoxesTest, RecordsSharingAFileFollowTheHomeRecord) {
  Capture& first = add("shared.png", "shared");
  // Copied before the insert below, which can invalidate first.
  Capture twin = first;
  // A new id but the same file: two records share one file, which can have just one place.
  twin.id = Uuid::random();
  twin.archived = true;
  twin.batch = Uuid::random();
  twin.collectionKind = "daily";
  testing::records(library).insert(testing::records(library).begin(), twin);  // the archived one comes first
  const Capture home = library.items()[1];
  library.enableNamedBoxes();
  // Decided by the first record, the path would lie in a collection's folder under the twin's id.
  // The home record wins, although it comes second.
  const std::string expected = "当前盒子/" + prefix(home) + "_shared.png";
  EXPECT_EQ(library.items()[0].storagePath, expected);
  EXPECT_EQ(library.items()[1].storagePath, expected);
  EXPECT_EQ(readText(root + "/" + expected), "shared");
}

TEST_F(NamedBoxesTest, AnArchivedRecordWithoutBatchStaysInTheCurrentBox) {
  Capture& capture = add("x.png", "x");
  capture.archived = true;
  const Capture copy = capture;
  library.enableNamedBoxes();
  EXPECT_EQ(library.items()[0].storagePath, "当前盒子/" + prefix(copy) + "_x.png");
}

TEST_F(NamedBoxesTest, ATargetWithTheSameContentIsTakenOver) {
  const Capture photo = add("photo.png", "png bytes");
  std::filesystem::create_directories(root + "/当前盒子");
  // A separate file with equal bytes, not a link, so only a comparison of contents can show that
  // it may be taken over.
  writeText(root + "/当前盒子/" + prefix(photo) + "_photo.png", "png bytes");
  library.enableNamedBoxes();
  EXPECT_EQ(library.items()[0].storagePath, "当前盒子/" + prefix(photo) + "_photo.png");
  EXPECT_FALSE(fs::entryFacts(root + "/Originals/" + photo.file));
}

TEST_F(NamedBoxesTest, ATargetWithOtherContentFailsTheWholeSave) {
  // This one has no obstacle, so it can be placed before the second one fails, and that has to be
  // undone.
  const Capture first = add("first.png", "first");
  const Capture photo = add("photo.png", "png bytes");
  std::filesystem::create_directories(root + "/当前盒子");
  const std::string occupied = root + "/当前盒子/" + prefix(photo) + "_photo.png";
  writeText(occupied, "something else");
  library.save();
  const auto before = library.items();
  const auto tree = treeOf(root);
  try {
    library.enableNamedBoxes();
    FAIL() << "saved";
  } catch (const Error& error) {
    EXPECT_TRUE(error.is(FileErrorKind::writeFileExists)) << error.description();
  }
  EXPECT_FALSE(library.namedBoxes());
  EXPECT_EQ(library.items(), before);
  EXPECT_EQ(treeOf(root), tree);  // the first file's copy was taken back
  EXPECT_EQ(readText(occupied), "something else");
  EXPECT_FALSE(fs::entryFacts(root + "/.box-layout"));
}

TEST_F(NamedBoxesTest, ALinkOnTheWayFailsTheSaveWithoutFollowingIt) {
  add("photo.png", "png bytes");
  std::filesystem::create_directories(dir / "elsewhere");
  // The link stands where the box folder belongs and leads to a real folder, so a save that
  // followed it would write outside the library.
  ASSERT_EQ(::symlink((dir / "elsewhere").c_str(), (root + "/当前盒子").c_str()), 0);
  try {
    library.enableNamedBoxes();
    FAIL() << "saved";
  } catch (const Error& error) {
    EXPECT_TRUE(error.is(FileErrorKind::writeInvalidFileName)) << error.description();
  }
  EXPECT_TRUE(fs::listDirectory(dir / "elsewhere").empty());
}

TEST_F(NamedBoxesTest, TheSameFileUnderAnotherSpellingIsRenamedNotDeleted) {
  // A case-insensitive file system shows one file under two spellings; a hard link
  // gives the same situation here: target and current location are one file.
  const Capture photo = add("photo.png", "png bytes");
  std::filesystem::create_directories(root + "/当前盒子");
  const std::string target = root + "/当前盒子/" + prefix(photo) + "_photo.png";
  // Target and source are one inode here. Removing the old name must leave the new one, so the
  // bytes are read back through the target below.
  ASSERT_EQ(::link((root + "/Originals/" + photo.file).c_str(), target.c_str()), 0);
  library.enableNamedBoxes();
  EXPECT_EQ(library.items()[0].storagePath, "当前盒子/" + prefix(photo) + "_photo.png");
  EXPECT_EQ(readText(target), "png bytes");
}

TEST_F(NamedBoxesTest, EveryFailedStepOfANamedBoxSaveLeavesTheLibraryAsItWas) {
  for (int i = 0; i < 3; ++i) add("file" + std::to_string(i) + ".png", "content " + std::to_string(i));
  library.addText("note", std::nullopt, std::nullopt, CaptureSource::manual, std::nullopt);
  // A folder cannot get a second hard link as a file can, so its move and the undoing of it are
  // tried as well.
  std::filesystem::create_directories(dir / "folder/sub");
  writeText(dir / "folder/sub/f", "in a folder");
  library.addFile(dir / "folder", "file", std::nullopt, std::nullopt, at("2024-05-05T10:00:00Z"), CaptureSource::manual,
                  std::nullopt, std::nullopt);
  library.enableNamedBoxes();
  std::vector<Capture> before;
  std::map<Uuid, std::string> contents;
  std::vector<std::string> tree;
  // The direction turns round only after a run that succeeded. A failed run left everything in
  // place, so the next one tries the same direction again.
  bool archive = true;
  const std::size_t fired = testing::forEveryFault(
      [&] {
        // reload drops what is in memory, so each run starts from the library as it is on disk,
        // and the snapshots describe that state.
        library.reload();
        before = library.items();
        contents = storedContents(library);
        tree = treeOf(root);
      },
      [&] {
        // Every material moves, and the change saves itself: into a box, or back home.
        if (archive) library.archive(std::nullopt, at("2024-05-05T12:00:00Z"), Calendar::utc(), "daily", std::nullopt);
        else library.restore(*library.items()[0].batch, at("2024-05-06T00:00:00Z"));
      },
      [&](std::size_t n, bool failed) {
        SCOPED_TRACE("failing step " + std::to_string(n));
        if (failed) {
          EXPECT_EQ(library.items(), before);
          EXPECT_EQ(treeOf(root), tree);
        } else {
          EXPECT_EQ(Library(root, Library::Opening::existingWithFiles).items(), library.items());
          archive = !archive;
        }
        // Contents are kept by record id, not by path, so the same check holds whether or not the
        // files moved.
        expectIntact(root, contents);
      });
  // Without a lower bound the test would also pass if hardly any fault had been injected.
  EXPECT_GE(fired, 10u);
}

}  // namespace
}  // namespace stowpad
