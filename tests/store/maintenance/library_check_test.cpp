// LibraryCheck: what it reports of a library with leftovers of every kind, and a
// repair that clears them without losing any content.
#include <filesystem>
#include <functional>
#include <set>

#include <gtest/gtest.h>

#include "store/store_test_support.hpp"
#include "support/fault_harness.hpp"
#include "stowpad/platform/file_system.hpp"
#include "stowpad/store/library.hpp"
#include "support/library_records.hpp"
#include "stowpad/store/library_check.hpp"

namespace stowpad {
namespace {

using testing::at;
using testing::readFile;
using testing::TempDir;
using testing::writeFile;

// Leftovers are planted by hand around a real library in a temporary folder, and the results of
// check and repair are compared with what was planted. check only reports; repair puts lost files
// back, removes copies, hands the rest to a trash callback and returns a new report in `after`,
// along with what it restored, trashed or failed to do. The fixture supplies the library and a
// trash folder beside it, so tests can look at both places and see that no content vanished. This
// constant gives the planted names the UUID they need to count as the store's own.
constexpr const char* kUuid = "0A1B2C3D-0000-4000-8000-00000000ABCD";

TEST(TemporaryNameTest, KnowsTheStoresTransientNames) {
  const std::string uuid = kUuid;
  // A name counts only when a known prefix is followed by a complete UUID and the exact ending.
  // Dropping one digit with substr(1), adding ".txt" or leaving out the leading dot of a ".tmp"
  // name makes it false, so a user's "Stowpad-notes.txt" is not taken for a leftover.
  const struct {
    std::string name;
    bool temporary;
  } cases[] = {
      {".material-" + uuid, true},
      {".Deleting-" + uuid, true},
      {"Stowpad-" + uuid, true},
      {".Stowpad-migration-" + uuid, true},
      {".Stowpad-" + uuid, true},
      {".Stowpad-backup-" + uuid, true},
      {".library.json." + uuid + ".tmp", true},
      {"." + uuid + ".txt." + uuid + ".tmp", true},
      {".material-" + uuid.substr(1), false},
      {"Stowpad-notes.txt", false},
      {"Stowpad-" + uuid + ".txt", false},
      {".Stowpad-back up-" + uuid, false},
      {"library.json." + uuid + ".tmp", false},
      {".library.json.tmp", false},
      {uuid + ".txt", false},
      {"", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(LibraryCheck::isTemporaryName(c.name), c.temporary) << c.name;
  }
}

class LibraryCheckTest : public ::testing::Test {
 protected:
  LibraryCheckTest() {
    library.setCalendar(Calendar::utc());
    std::filesystem::create_directories(trashFolder);
  }

  Capture addFile(const std::string& name, const std::string& content) {
    writeFile(dir / name, content);
    return addItem(name);
  }

  // Adds the file or folder `name` of the test folder, which then goes.
  Capture addItem(const std::string& name) {
    // The record is added with a fixed date. The source is deleted afterwards, which leaves the
    // library's own copy as the only one a test can find.
    const Capture capture = library.addFile(dir / name, "file", std::nullopt, std::nullopt, at("2024-05-05T10:00:00Z"),
                                            CaptureSource::manual, std::nullopt, std::nullopt);
    std::filesystem::remove_all(dir / name);
    // The result is a snapshot. Its path goes out of date when the library later moves the file,
    // for instance in enableNamedBoxes, so tests ask stored() for the current place.
    return library.items().back();
  }

  // Where the record with the id of `capture` keeps its file now.
  std::string stored(const Capture& capture) {
    // The lookup goes by id because that stays the same while the record's path changes.
    for (const Capture& item : library.items()) {
      if (item.id == capture.id) return library.checkedOwnedURL(item);
    }
    throw std::runtime_error("no such record");
  }

  // The callback captures `this`, so it must not outlive the fixture. It returns the new location,
  // which repair passes on as the `location` of a trashed item.
  Library::SystemTrash trash() {
    return [this](const std::string& item) {
      // The running number keeps items with the same last component apart: two files called
      // copy.txt become "0-copy.txt" and "1-copy.txt" instead of one replacing the other.
      const std::string to = trashFolder + "/" + std::to_string(trashed++) + "-" + std::string(fs::lastComponent(item));
      std::filesystem::rename(item, to);
      return to;
    };
  }

  // The content of every regular file below the library and the stand-in trash.
  std::multiset<std::string> everyContent() {
    // A multiset keeps equal contents as separate entries, so a test can count how many copies are
    // left.
    std::multiset<std::string> found;
    for (const std::string& folder : {root, trashFolder}) {
      for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
        // is_regular_file follows links, so the second test is needed to keep a link's target from
        // being counted as content of these folders.
        if (entry.is_regular_file() && !entry.is_symlink()) found.insert(readFile(entry.path()));
      }
    }
    return found;
  }

  // Members are initialised in this order: `root` and `trashFolder` are built from `dir`, and
  // `library` opens `root`. Moving `library` up would make it use a string that does not exist
  // yet.
  TempDir dir;
  std::string root = dir / "library";
  std::string trashFolder = dir / "trash";
  Library library{root};
  int trashed = 0;
};

// The order of the report is kept, so comparing with a vector checks the order as well as the
// paths.
std::vector<std::string> pathsOf(const std::vector<LibraryCheck::Report::Item>& items) {
  std::vector<std::string> paths;
  for (const auto& item : items) paths.push_back(item.path);
  return paths;
}

TEST_F(LibraryCheckTest, AnIntactLibraryIsClean) {
  addFile("a.txt", "alpha");
  writeFile(dir / "folder/inner.txt", "inner");
  addItem("folder");
  library.addText("note", std::nullopt, std::nullopt, CaptureSource::manual, std::nullopt);
  // No record names this file or location.json below, yet neither may be reported as unreferenced.
  writeFile(root + "/Recordings/Capture-1.mov", "recording twin");
  writeFile(root + "/location.json", "\"elsewhere\"");
  // Another name of a stored file (as a case-insensitive file system would list it, or
  // a hard link) is that file, not a copy to remove.
  std::filesystem::create_hard_link(stored(library.items().front()), root + "/Originals/another-name.txt");
  EXPECT_TRUE(LibraryCheck::check(library).clean());
  std::filesystem::remove(root + "/Originals/another-name.txt");
  library.enableNamedBoxes();
  EXPECT_TRUE(LibraryCheck::check(library).clean()) << "after switching to named boxes";
}

TEST_F(LibraryCheckTest, ReportsEachKindOfLeftoverWithItsBytes) {
  const Capture kept = addFile("kept.txt", "kept content");
  const Capture lost = addFile("lost.txt", "lost content");
  // Only the file goes; the record stays, and that is what makes it a missing file.
  std::filesystem::remove(stored(lost));
  writeFile(root + "/Originals/stray.bin", "a user's file");
  writeFile(root + "/Originals/copy.txt", "kept content");
  writeFile(root + "/.library.json." + kUuid + ".tmp", "[]");
  writeFile(root + "/.material-" + kUuid + "/0", "kept content");
  std::filesystem::create_directories(root + "/empty/nested");

  const LibraryCheck::Report report = LibraryCheck::check(library);
  ASSERT_EQ(report.missingFiles.size(), 1u);
  EXPECT_EQ(report.missingFiles[0].id, lost.id);
  EXPECT_EQ(report.missingFiles[0].path, Library::relativePath(lost));
  EXPECT_EQ(pathsOf(report.unreferenced), std::vector<std::string>{"Originals/stray.bin"});
  // "a user's file" is 13 bytes long, and "kept content" below is 12.
  EXPECT_EQ(LibraryCheck::Report::bytes(report.unreferenced), 13u);
  ASSERT_EQ(pathsOf(report.duplicates), std::vector<std::string>{"Originals/copy.txt"});
  EXPECT_EQ(report.duplicates[0].sameAs, Library::relativePath(kept));
  EXPECT_EQ(LibraryCheck::Report::bytes(report.duplicates), 12u);
  EXPECT_EQ(pathsOf(report.temporaries),
            (std::vector<std::string>{".library.json." + std::string(kUuid) + ".tmp", ".material-" + std::string(kUuid)}));
  // The temporary library.json has 2 bytes and the .material folder 12. The folder is one item
  // with the size of what it holds, and it counts as a temporary although its file equals a stored
  // one.
  EXPECT_EQ(LibraryCheck::Report::bytes(report.temporaries), 2u + 12u);
  // Only the topmost empty folder is listed; "empty/nested" is covered by it.
  EXPECT_EQ(pathsOf(report.emptyFolders), std::vector<std::string>{"empty"});
  EXPECT_FALSE(report.clean());
}

TEST_F(LibraryCheckTest, AFolderEqualToAStoredFolderIsADuplicate) {
  writeFile(dir / "album/a.txt", "a");
  writeFile(dir / "album/sub/b.txt", "b");
  const Capture album = addItem("album");
  std::filesystem::copy(stored(album), root + "/Originals/album-copy", std::filesystem::copy_options::recursive);
  // This folder has the same names and sizes as the album and differs in one byte, "c" instead of
  // "b" in sub/b.txt. Only a comparison of contents, down into subfolders, tells it from a copy.
  writeFile(root + "/Originals/album-other/a.txt", "a");
  writeFile(root + "/Originals/album-other/sub/b.txt", "c");
  const LibraryCheck::Report report = LibraryCheck::check(library);
  ASSERT_EQ(pathsOf(report.duplicates), std::vector<std::string>{"Originals/album-copy"});
  // The two files hold one byte each, and the folder is reported as one item with their sum.
  EXPECT_EQ(report.duplicates[0].bytes, 2u);
  EXPECT_EQ(pathsOf(report.unreferenced), std::vector<std::string>{"Originals/album-other"});
}

TEST_F(LibraryCheckTest, RepairPutsBackRemovesCopiesAndTrashesTheRest) {
  const Capture kept = addFile("kept.txt", "kept content");
  const Capture deleting = addFile("deleting.txt", "being deleted");
  const Capture gone = addFile("gone.txt", "gone for good");
  library.enableNamedBoxes();
  // An interrupted deletion moved a file out before library.json was saved.
  const std::string deletingFolder = root + "/.Deleting-" + kUuid;
  // The file is moved under the name its record gives it, which is how repair can match it to the
  // record again.
  std::filesystem::create_directories(deletingFolder);
  std::filesystem::rename(stored(deleting), deletingFolder + "/" + deleting.file);
  std::filesystem::remove(stored(gone));
  // An interrupted named-box save: a complete copy and a partial one.
  writeFile(root + "/.material-" + std::string(kUuid).replace(0, 1, "1") + "/0", "kept content");
  // Replacing the first digit of the UUID gives two different folder names. "kept con" equals no
  // stored file, so repair may not simply delete it as a copy; it has to go to the trash.
  writeFile(root + "/.material-" + std::string(kUuid).replace(0, 1, "2") + "/0", "kept con");
  writeFile(root + "/.library.json." + kUuid + ".tmp", "[]");
  writeFile(root + "/当前盒子/old-copy.txt", "kept content");
  writeFile(root + "/当前盒子/stray.txt", "a user's words");
  std::filesystem::create_directories(root + "/2024-05-05_每日收纳_1_ABCDEF");
  // The snapshot comes after "gone for good" was deleted, so that content is not expected back.
  const std::multiset<std::string> before = everyContent();

  const LibraryCheck::Repair repair = LibraryCheck::repair(library, trash());

  ASSERT_EQ(repair.restored.size(), 1u);
  EXPECT_EQ(repair.restored[0].id, deleting.id);
  EXPECT_EQ(readFile(stored(deleting)), "being deleted");
  EXPECT_EQ(readFile(stored(kept)), "kept content");
  std::set<std::string> trashedPaths;
  for (const auto& item : repair.trashed) trashedPaths.insert(item.path);
  // These two are the items that are neither a copy nor known to be disposable. The complete
  // copies, the temporary library.json and the empty folder go without passing through the trash.
  EXPECT_EQ(trashedPaths, (std::set<std::string>{".material-2" + std::string(kUuid).substr(1), "当前盒子/stray.txt"}));
  // What remains is the record whose file nothing holds; nothing else.
  ASSERT_EQ(repair.after.missingFiles.size(), 1u);
  EXPECT_EQ(repair.after.missingFiles[0].id, gone.id);
  EXPECT_TRUE(repair.after.unreferenced.empty() && repair.after.duplicates.empty() &&
              repair.after.temporaries.empty() && repair.after.emptyFolders.empty());
  // Every content is still somewhere: only copies and the store's own files went.
  const std::multiset<std::string> after = everyContent();
  for (const std::string& content : before) {
    if (content == "[]") continue;  // the temporary library.json
    EXPECT_GT(after.count(content), 0u) << "lost: " << content;
  }
  // There were three before: the stored file, the one in the .material folder and old-copy.txt.
  // Only the stored one remains.
  EXPECT_EQ(after.count("kept content"), 1u);
}

TEST_F(LibraryCheckTest, RepairBringsBackFilesTheSystemTrashTookBeforeTheRecordsWereSaved) {
  const Capture kept = addFile("kept.txt", "kept");
  const Capture trashedEarly = addFile("trashed.txt", "in the trash already");
  const std::string staging = trashFolder + "/Stowpad-" + kUuid;
  writeFile(staging + "/materials.json", "[]");
  std::filesystem::rename(stored(trashedEarly), staging + "/" + trashedEarly.file);
  std::vector<std::string> askedFor;
  // The third argument tells repair which staging folders the system trash holds for a library.
  // Here it also records what it was asked.
  const LibraryCheck::Repair repair = LibraryCheck::repair(library, trash(), [&](const std::string& from) {
    askedFor.push_back(from);
    return std::vector<std::string>{staging};
  });
  // It is asked once, with links in the root resolved, so the path can differ in spelling from
  // `root`.
  EXPECT_EQ(askedFor, std::vector<std::string>{fs::resolveLinks(root)});
  ASSERT_EQ(repair.restored.size(), 1u);
  EXPECT_EQ(readFile(stored(trashedEarly)), "in the trash already");
  EXPECT_TRUE(repair.after.clean());
  EXPECT_EQ(readFile(stored(kept)), "kept");
}

TEST_F(LibraryCheckTest, RepairNeverTakesAFileThroughALinkedStagingFolder) {
  // A staging folder that is a link to someone else's folder holding a file under a
  // lost record's name: in the library, or where the system trash keeps its items.
  const struct {
    const char* where;
    std::string staging;
  } cases[] = {
      {"in the library", root + "/.Deleting-" + kUuid},
      {"in the trash", trashFolder + "/files/Stowpad-" + kUuid},
  };
  for (const auto& c : cases) {
    const Capture lost = addFile("lost.txt", "the library's own words");
    const std::string storedAt = stored(lost);
    std::filesystem::remove(storedAt);
    const std::string elsewhere = dir / "elsewhere";
    // The file carries the lost record's own name, so a repair that followed the link would find a
    // match and move it away.
    writeFile(elsewhere + "/" + lost.file, "someone else's words");
    std::filesystem::create_directories(fs::parentPath(c.staging));
    std::filesystem::create_directory_symlink(elsewhere, c.staging);

    const LibraryCheck::Repair repair = LibraryCheck::repair(
        library, trash(), [&](const std::string&) { return std::vector<std::string>{trashFolder + "/files/Stowpad-" + kUuid}; });
    EXPECT_TRUE(repair.restored.empty()) << c.where;
    EXPECT_EQ(readFile(elsewhere + "/" + lost.file), "someone else's words") << c.where;
    // symlink_status looks at the path itself, so a link put there would be noticed too, even one
    // that leads nowhere.
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(storedAt))) << c.where;
    ASSERT_EQ(repair.after.missingFiles.size(), 1u) << c.where;
    EXPECT_EQ(repair.after.missingFiles[0].id, lost.id) << c.where;
    EXPECT_TRUE(repair.after.temporaries.empty()) << c.where << ": the link itself went to the trash";

    std::filesystem::remove_all(elsewhere);
    std::filesystem::remove_all(trashFolder + "/files");
    // Without this reset the first case's lost record would still be missing in the second case,
    // and the count there would be 2 instead of 1.
    testing::records(library).clear();
    library.save();
  }
}

TEST_F(LibraryCheckTest, AnItemTheTrashRefusesStaysAndIsStillReported) {
  addFile("kept.txt", "kept");
  writeFile(root + "/Originals/stray.bin", "stray");
  const LibraryCheck::Repair repair =
      LibraryCheck::repair(library, [](const std::string&) -> std::string { throw Error::posix(EIO); });
  // `trashed` lists only what really moved; the refused item shows up in `failures` and again in
  // `after`.
  EXPECT_TRUE(repair.trashed.empty());
  EXPECT_EQ(pathsOf(repair.after.unreferenced), std::vector<std::string>{"Originals/stray.bin"});
  EXPECT_EQ(readFile(root + "/Originals/stray.bin"), "stray");
  ASSERT_EQ(repair.failures.size(), 1u);
  EXPECT_EQ(repair.failures[0].path, "Originals/stray.bin");
  EXPECT_NE(repair.failures[0].description.find("trash"), std::string::npos) << repair.failures[0].description;
}

TEST_F(LibraryCheckTest, EveryStepThatFailsIsListed) {
  const Capture kept = addFile("kept.txt", "kept");
  const struct {
    const char* step;
    faults::Operation failing;
    // The loop calls this just before the repair, so the second leftover is not yet there while
    // the first case runs.
    std::function<std::string()> leave;  // leaves what the step clears; returns its path
  } cases[] = {
      {"put back", faults::Operation::rename,
       [&] {
         const Capture staged = addFile("staged.txt", "staged");
         const std::string deleting = root + "/.Deleting-" + kUuid;
         std::filesystem::create_directories(deleting);
         std::filesystem::rename(stored(staged), deleting + "/" + staged.file);
         return Library::relativePath(staged);
       }},
      {"removed", faults::Operation::remove,
       [&] {
         writeFile(root + "/Originals/copy.txt", "kept");
         return std::string("Originals/copy.txt");
       }},
  };
  for (const auto& c : cases) {
    const std::string path = c.leave();
    LibraryCheck::Repair repair;
    {
      // The plan lives only in this block, so the fault covers the repair call and not the set-up
      // of the next case.
      testing::FaultPlan plan(1, c.failing);
      repair = LibraryCheck::repair(library, trash());
    }
    ASSERT_EQ(repair.failures.size(), 1u) << c.step;
    EXPECT_EQ(repair.failures[0].path, path);
    EXPECT_NE(repair.failures[0].description.find(c.step), std::string::npos) << repair.failures[0].description;
  }
  // With no fault in the way, a second run finishes the work, so a failed step does not block
  // later repairs.
  const LibraryCheck::Repair again = LibraryCheck::repair(library, trash());
  EXPECT_TRUE(again.failures.empty());
  EXPECT_TRUE(again.after.duplicates.empty());
  EXPECT_EQ(readFile(stored(kept)), "kept");
}

TEST_F(LibraryCheckTest, ChecksALibraryWhoseStoredItemsLieBehindLinksWithoutFollowingThem) {
  const Capture linked = addFile("linked.txt", "the library's own words");
  addFile("kept.txt", "kept in the same folder");
  library.enableNamedBoxes();
  // The paths are taken while everything is in place, since checkedOwnedURL throws once a link
  // stands in the way.
  const std::string storedAt = stored(linked);
  const std::string folder(fs::parentPath(storedAt));
  const std::string folderRelative = folder.substr(fs::resolveLinks(root).size() + 1);
  const std::string elsewhere = dir / "elsewhere";
  const struct {
    const char* replaced;
    std::string link;      // what becomes a link
    std::string relative;  // the link, relative to the root
    // Both records share one folder, so a link in place of the file hides one of them and a link
    // in place of the folder hides two.
    std::size_t missing;   // records whose stored file lay behind it
  } cases[] = {
      {"the stored file", storedAt, Library::relativePath(library.items()[0]), 1},
      {"its folder", folder, folderRelative, 2},
  };
  for (const auto& c : cases) {
    // Someone else's copy of what the link replaced.
    std::filesystem::create_directories(elsewhere);
    // The real content moves out of the library and a link takes its old place, so following the
    // link would reach the right words in the wrong location.
    std::filesystem::rename(c.link, elsewhere + "/target");
    std::filesystem::create_symlink(elsewhere + "/target", c.link);

    EXPECT_THROW(Library(root, Library::Opening::existing), Error) << c.replaced;
    // This way of opening accepts stored items behind links, which lets the check describe a
    // library that the ordinary opening above refuses.
    Library opened(root, Library::Opening::createForCheck);
    ASSERT_EQ(opened.items().size(), 2u);
    EXPECT_THROW(opened.checkedOwnedURL(opened.items()[0]), Error) << c.replaced;
    const LibraryCheck::Report report = LibraryCheck::check(opened);
    ASSERT_EQ(report.missingFiles.size(), c.missing) << c.replaced;
    EXPECT_EQ(report.missingFiles[0].id, linked.id);
    // The link is reported as a single item, with nothing from behind it listed.
    EXPECT_EQ(pathsOf(report.unreferenced), std::vector<std::string>{c.relative}) << c.replaced;

    const LibraryCheck::Repair repair = LibraryCheck::repair(opened, trash());
    ASSERT_EQ(repair.trashed.size(), 1u) << c.replaced;
    EXPECT_TRUE(std::filesystem::is_symlink(repair.trashed[0].location)) << "the link itself went";
    EXPECT_TRUE(repair.failures.empty());
    // The records stay missing after the repair, because the content outside the library is not
    // fetched back.
    ASSERT_EQ(repair.after.missingFiles.size(), c.missing) << c.replaced;
    EXPECT_TRUE(repair.after.unreferenced.empty()) << c.replaced;
    EXPECT_EQ(std::filesystem::is_directory(elsewhere + "/target")
                  ? readFile(elsewhere + "/target/" + std::string(fs::lastComponent(storedAt)))
                  : readFile(elsewhere + "/target"),
              "the library's own words")
        << c.replaced;
    // Reloading accepts records whose files are missing.
    EXPECT_NO_THROW(opened.reload());

    // Put back for the next case.
    std::filesystem::rename(elsewhere + "/target", c.link);
    std::filesystem::remove_all(elsewhere);
    EXPECT_TRUE(LibraryCheck::check(Library(root, Library::Opening::existing)).clean()) << c.replaced;
  }

  // What library.json itself says is still checked.
  testing::records(library)[0].file = "..";
  LibraryInternals::setNamedBoxes(library, false);
  library.save();
  // A record whose file is ".." names a parent folder instead of a file, and even the opening that
  // accepts links refuses it.
  EXPECT_THROW(Library(root, Library::Opening::createForCheck), Error);
}

}  // namespace
}  // namespace stowpad
