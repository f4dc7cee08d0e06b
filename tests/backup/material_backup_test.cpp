// Export and restore of whole libraries: round trips, the manifest's exact form,
// shared files, links, destinations and byteCount.
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <limits>

#include <gtest/gtest.h>

#include "backup_test_support.hpp"
#include "stowpad/platform/error.hpp"
#include "stowpad/platform/json.hpp"

namespace stowpad {
namespace {

using testing::errorOf;
using testing::expectNothingAt;
using testing::manifestOf;
using testing::readFile;
using testing::SampleLibrary;
using testing::TempDir;
using testing::writeFile;
namespace fsys = std::filesystem;

// The digest expected for a file holding "abc". Being a literal, it does not come from the Hasher,
// so a mistake there cannot change both sides of the comparison.
constexpr std::string_view kAbcDigest = "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad";

// Builds a record with fixed values so that its manifest text can be predicted. The name contains
// a slash to exercise its escaping as "\/", and the date 1.5 has a fraction that must survive. No
// storagePath is set, so the export looks for `file` under "Originals".
Capture storedAs(const char* id, std::string file) {
  Capture capture("n/ame", "text", std::move(file), std::nullopt, Timestamp{1.5}, std::nullopt, std::nullopt,
                  std::nullopt, std::nullopt, std::nullopt);
  // The id is replaced because the expected manifest spells it out. The parse result is
  // dereferenced without a check, so callers must pass a well-formed UUID.
  capture.id = *Uuid::parse(id);
  return capture;
}

// Every field but storagePath, which a restore re-lays in the named-box layout.
Capture withoutStoragePath(Capture capture) {
  // The parameter is a copy, so clearing the field does not touch the library's own record.
  capture.storagePath.reset();
  return capture;
}

// Exports a library in the box layout, restores it and compares records, box places, file contents
// and link targets with the original.
TEST(MaterialBackupTest, RoundTripsEveryRecordAndEveryByte) {
  SampleLibrary sample;
  sample.library.enableNamedBoxes();  // stored files now live in box folders
  const auto contents = testing::storedContents(sample.library);
  const std::string backup = sample.dir / "backup";

  const MaterialBackup::Summary exported = MaterialBackup::exportBackup(sample.library.items(), sample.root, backup);
  EXPECT_EQ(exported.captures, 3u);
  EXPECT_EQ(exported.files, 5u);  // note, photo, a.txt, .hidden, b.txt
  // The terms are the lengths of "first note", "PNG bytes", "alpha", "hidden" and "beta", 34 bytes
  // in total. Folders and the link add nothing to the file count or the byte count.
  EXPECT_EQ(exported.bytes, 10u + 9u + 5u + 6u + 4u);
  // symlink_status examines the entry itself. Plain exists would follow a link and report a
  // dangling one as absent, which would hide a link copied by mistake.
  EXPECT_FALSE(fsys::exists(fsys::symlink_status(backup + "/Files/" + sample.bundle().file + "/sub/link")))
      << "links are recorded, not copied";

  const std::string restored = sample.dir / "restored";
  const MaterialBackup::Summary summary = MaterialBackup::restore(backup, restored);
  EXPECT_EQ(summary.captures, 3u);
  EXPECT_EQ(summary.files, 5u);

  const Library reopened(restored, Library::Opening::existingWithFiles);
  EXPECT_TRUE(reopened.namedBoxes());
  // This has to be an ASSERT, because the loop below indexes both lists with the same counter.
  ASSERT_EQ(reopened.items().size(), sample.library.items().size());
  for (std::size_t i = 0; i < reopened.items().size(); ++i) {
    EXPECT_EQ(withoutStoragePath(reopened.items()[i]), withoutStoragePath(sample.library.items()[i]));
    // The same box places as the named-box save gives the original library.
    EXPECT_EQ(reopened.items()[i].storagePath, sample.library.items()[i].storagePath);
  }
  EXPECT_FALSE(fsys::exists(fsys::symlink_status(restored + "/Originals")))
      << "every file was moved to its box, and the empty folder went";
  testing::expectIntact(restored, contents);  // includes the link's target text
  EXPECT_TRUE(fsys::exists(restored + "/" + std::string(library_layout::kBoxLayoutMarkerName)));
  expectNothingAt(sample.dir / "nothing");  // no staging folder beside the results
}

// Compares the whole manifest as text, so a change in key order, spacing, escaping or number
// format fails here even if the JSON means the same.
TEST(MaterialBackupTest, WritesTheManifestAndItsChecksumExactly) {
  TempDir dir;
  const std::string root = dir / "library";
  // The tree is written by hand without opening a Library: the export needs just the records and
  // the root they are stored under.
  writeFile(root + "/Originals/a.txt", "abc");
  writeFile(root + "/Originals/dir.d/sub/x", "abc");
  const std::string backup = dir / "backup";
  MaterialBackup::exportBackup({storedAs("0A0B0C0D-0000-4000-8000-00000000000A", "a.txt"),
                                storedAs("0A0B0C0D-0000-4000-8000-00000000000B", "dir.d")},
                               root, backup);

  const std::string capture = R"("name":"n\/ame","kind":"text","date":1.5,)";
  // Unset optional fields are left out, while the two flags are written even when false. A folder
  // has the word "directory" in place of a digest and is listed before its contents: "dir.d",
  // "dir.d/sub", "dir.d/sub/x". With no links present the version is 1 and there is no "links"
  // key.
  EXPECT_EQ(manifestOf(backup),
            std::string(R"({"version":1,"captures":[{"id":"0A0B0C0D-0000-4000-8000-00000000000A",)") + capture +
                R"("file":"a.txt","archived":false,"trashed":false},{"id":"0A0B0C0D-0000-4000-8000-00000000000B",)" +
                capture + R"("file":"dir.d","archived":false,"trashed":false}],"checksums":{"a.txt":")" +
                std::string(kAbcDigest) + R"(","dir.d":"directory","dir.d\/sub":"directory","dir.d\/sub\/x":")" +
                std::string(kAbcDigest) + R"("}})");
  const std::string sum = readFile(backup + "/Stowpad-backup.sha256");
  EXPECT_EQ(sum, MaterialBackup::Hasher().digestBytes(std::string_view(manifestOf(backup))));
  // Exactly 64 lower-case hex digits with no line end; a restore refuses the same digest in upper
  // case or followed by a newline.
  EXPECT_EQ(sum.size(), 64u);
  EXPECT_EQ(sum.find_first_not_of("0123456789abcdef"), std::string::npos);
}

TEST(MaterialBackupTest, RecordsNestedLinksAsVersionTwo) {
  SampleLibrary sample;
  const std::string backup = sample.dir / "backup";
  MaterialBackup::exportBackup(sample.library.items(), sample.root, backup);
  const Json manifest = parseJson(manifestOf(backup));
  EXPECT_EQ(*manifest.find("version")->integerValue(), 2);
  const Json* links = manifest.find("links");
  // Stops the test here if the key is absent, since the next line dereferences the pointer.
  ASSERT_NE(links, nullptr);
  // Parsing has already undone the "\/" escapes, so the key is looked up with plain slashes.
  EXPECT_EQ(*links->find(sample.bundle().file + "/sub/link")->stringValue(), "../a.txt");
  EXPECT_EQ(*manifest.find("checksums")->find(sample.bundle().file + "/sub")->stringValue(), "directory");

  // Without the folder there are no links: version 1 and no "links" key at all.
  const std::string plain = sample.dir / "plain";
  // The list decides what is exported: the bundle is still stored under this root, but its links
  // must not affect a backup that leaves it out.
  MaterialBackup::exportBackup({sample.library.items()[0], sample.library.items()[1]}, sample.root, plain);
  const Json first = parseJson(manifestOf(plain));
  EXPECT_EQ(*first.find("version")->integerValue(), 1);
  EXPECT_EQ(first.find("links"), nullptr);
}

TEST(MaterialBackupTest, AnEmptyListMakesAnEmptyBackupThatRestoresToAnEmptyLibrary) {
  TempDir dir;
  Library library(dir / "library");
  MaterialBackup::exportBackup({}, library.root(), dir / "backup");
  EXPECT_EQ(manifestOf(dir / "backup"), R"({"version":1,"captures":[],"checksums":{}})");
  // The "Files" folder is created even when there is nothing to put in it.
  EXPECT_TRUE(fsys::is_empty(dir / "backup/Files"));
  MaterialBackup::restore(dir / "backup", dir / "restored");
  EXPECT_TRUE(Library(dir / "restored", Library::Opening::existing).items().empty());
}

// Copies are named after `file`, so records with the same `file` compete for one place in the
// backup. They may share it as long as their contents are equal, wherever each one is stored.
TEST(MaterialBackupTest, CopiesASharedStoredFileOnceAndListsEveryRecord) {
  TempDir dir;
  const std::string root = dir / "library";
  writeFile(root + "/Originals/a.txt", "abc");
  writeFile(root + "/elsewhere/a.txt", "abc");
  Capture first = storedAs("0A0B0C0D-0000-4000-8000-00000000000A", "a.txt");
  Capture second = storedAs("0A0B0C0D-0000-4000-8000-00000000000B", "a.txt");
  Capture third = storedAs("0A0B0C0D-0000-4000-8000-00000000000C", "a.txt");
  third.storagePath = "elsewhere/a.txt";  // another stored file with the same content
  const auto summary = MaterialBackup::exportBackup({first, second, third}, root, dir / "backup");
  // Three records and two stored files lead to one copy, while the manifest below still lists all
  // three records.
  EXPECT_EQ(summary.files, 1u);
  EXPECT_EQ(parseJson(manifestOf(dir / "backup")).find("captures")->arrayValue()->size(), 3u);
  MaterialBackup::restore(dir / "backup", dir / "restored");
  EXPECT_EQ(Library(dir / "restored", Library::Opening::existing).items().size(), 3u);

  // Different content under one `file` name cannot share the copy.
  writeFile(root + "/elsewhere/a.txt", "abd");
  // `first` reads "abc" from "Originals" and `third` reads "abd" from "elsewhere", both under the
  // name "a.txt". The sizes match, so only comparing the contents reveals the conflict.
  const Error error = errorOf([&] { MaterialBackup::exportBackup({first, third}, root, dir / "other"); });
  EXPECT_TRUE(error.is(FileErrorKind::readCorruptFile)) << error.description();
  expectNothingAt(dir / "other");
}

// JSON has no form for NaN, so encoding the manifest fails. The file itself is fine and could be
// copied, so this also checks that nothing is left behind after such a failure.
TEST(MaterialBackupTest, ARecordThatCannotBeEncodedWritesNothing) {
  TempDir dir;
  writeFile(dir / "library/Originals/a.txt", "abc");
  Capture capture = storedAs("0A0B0C0D-0000-4000-8000-00000000000A", "a.txt");
  capture.date = Timestamp{std::numeric_limits<double>::quiet_NaN()};  // never written as null
  const Error error = errorOf([&] { MaterialBackup::exportBackup({capture}, dir / "library", dir / "backup"); });
  EXPECT_EQ(error.domain(), ErrorDomain::json) << error.description();
  expectNothingAt(dir / "backup");
}

TEST(MaterialBackupTest, RefusesDuplicateIdsAfterCopying) {
  SampleLibrary sample;
  std::vector<Capture> items = sample.library.items();
  // The repeated record has the same `file` and content as the first, which sharing allows, so the
  // repeated id is what gets the export refused.
  items.push_back(items[0]);
  const Error error = errorOf([&] { MaterialBackup::exportBackup(items, sample.root, sample.dir / "backup"); });
  EXPECT_TRUE(error.is(FileErrorKind::readCorruptFile)) << error.description();
  expectNothingAt(sample.dir / "backup");
}

// A destination must be unoccupied and must lie outside the library once links are resolved. All
// of these give the same file-exists error, including those where nothing exists yet.
TEST(MaterialBackupTest, RefusesUnusableDestinations) {
  SampleLibrary sample;
  fsys::create_directory(sample.dir / "taken");
  fsys::create_symlink(sample.root, sample.dir / "root-link");
  fsys::create_symlink(sample.dir / "missing", sample.dir / "dangling");
  const std::string cases[] = {
      sample.dir / "taken",
      sample.dir / "dangling",                 // a dangling link still occupies the name
      sample.root + "/Originals/backup",       // inside the library
      sample.dir / "root-link/backup",         // inside it through a link
      sample.dir / "root-link/../root-link/b", // and through another spelling
  };
  for (const std::string& destination : cases) {
    SCOPED_TRACE(destination);
    const Error error =
        errorOf([&] { MaterialBackup::exportBackup(sample.library.items(), sample.root, destination); });
    EXPECT_TRUE(error.is(FileErrorKind::writeFileExists)) << error.description();
  }
  // The cases inside the library would put their staging folder next to the destination, so the
  // root and "Originals" are searched. expectNothingAt does not fit here, because "taken" and
  // "dangling" exist from the start.
  EXPECT_TRUE(testing::namesStartingWith(sample.root, MaterialBackup::kStagingPrefix).empty());
  EXPECT_TRUE(testing::namesStartingWith(sample.root + "/Originals", MaterialBackup::kStagingPrefix).empty());
}

TEST(MaterialBackupTest, RestoreRefusesAnExistingDestinationBeforeReadingFiles) {
  SampleLibrary sample;
  const std::string backup = sample.dir / "backup";
  MaterialBackup::exportBackup(sample.library.items(), sample.root, backup);
  // With the copies gone, a restore that read them before checking the destination would report a
  // missing file and not the expected error.
  fsys::remove_all(backup + "/Files");  // never reached
  fsys::create_directory(sample.dir / "taken");
  const Error error = errorOf([&] { MaterialBackup::restore(backup, sample.dir / "taken"); });
  EXPECT_TRUE(error.is(FileErrorKind::writeFileExists)) << error.description();
  // The refused folder must be neither filled nor removed, since it belonged to the user before
  // the restore.
  EXPECT_TRUE(fsys::is_empty(sample.dir / "taken"));
  // "Files2" does not exist, so it is refused for lying inside the backup and not for being
  // occupied.
  const Error inside = errorOf([&] { MaterialBackup::restore(backup, backup + "/Files2"); });
  EXPECT_TRUE(inside.is(FileErrorKind::writeFileExists)) << inside.description();
}

TEST(MaterialBackupTest, PassesAMissingStoredFileThrough) {
  SampleLibrary sample;
  // Removes the photo at the place the library reports for it. The export must then give the plain
  // no-such-file error, not a general one about the backup.
  fsys::remove(sample.library.checkedOwnedURL(sample.library.items()[1]));
  const Error error =
      errorOf([&] { MaterialBackup::exportBackup(sample.library.items(), sample.root, sample.dir / "backup"); });
  EXPECT_TRUE(error.is(FileErrorKind::readNoSuchFile)) << error.description();
  expectNothingAt(sample.dir / "backup");
}

TEST(MaterialBackupTest, ReportsProgressTowardsTheCountedTotals) {
  SampleLibrary sample;
  std::vector<MaterialBackup::Progress> reports;
  MaterialBackup::exportBackup(sample.library.items(), sample.root, sample.dir / "backup",
                               [&](const MaterialBackup::Progress& p) { reports.push_back(p); });
  // Calling back() on an empty vector is undefined, so the test must stop here if no report
  // arrived.
  ASSERT_FALSE(reports.empty());
  EXPECT_EQ(reports.back().files, 5u);
  EXPECT_EQ(reports.back().totalFiles, 5u);
  // The last report must have reached both totals, so a progress display ends at its full value.
  EXPECT_EQ(reports.back().bytes, reports.back().totalBytes);
}

TEST(ByteCountTest, SumsRegularFilesOnlyAndFollowsNoLink) {
  TempDir dir;
  writeFile(dir / "folder/three", "abc");
  writeFile(dir / "folder/.deep/five", "abcde");
  writeFile(dir / "outside", std::string(1000, 'x'));
  fsys::create_symlink(dir / "outside", dir / "folder/link");
  fsys::create_directory_symlink(dir.path(), dir / "folder/loop");
  ASSERT_EQ(::mkfifo((dir / "folder/fifo").c_str(), 0600), 0);
  // Only "three" and ".deep/five" count: 3 + 5 = 8. Following "link" would add 1000 bytes, and
  // following "loop" would lead back to the parent directory and into "folder" again without end.
  // The FIFO is not a regular file and adds nothing.
  EXPECT_EQ(MaterialBackup::byteCount(dir / "folder"), 8);
}

TEST(ByteCountTest, RefusesWhatCannotBeEnumerated) {
  TempDir dir;
  writeFile(dir / "file", "abc");
  fsys::create_directory(dir / "folder");
  fsys::create_directory_symlink(dir / "folder", dir / "link");
  // The link leads to a folder that could be listed, yet it is refused like the missing path and
  // the regular file: the starting path is not followed either. Returning 0 for these would look
  // the same as an empty folder.
  for (const std::string& path : {dir / "missing", dir / "file", dir / "link"}) {
    SCOPED_TRACE(path);
    const Error error = errorOf([&] { MaterialBackup::byteCount(path); });
    EXPECT_TRUE(error.is(FileErrorKind::readUnknown)) << error.description();
  }
}

}  // namespace
}  // namespace stowpad
