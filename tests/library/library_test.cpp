/*
 * Checks how a library folder is opened, validated, saved and located, using real files in
 * temporary folders. Opening tests mostly write library.json by hand from record(), open it with
 * Library::readExisting and examine the error that thrownBy() hands back. Later tests build
 * Capture values in memory and go through save, reload and the path functions. Every test makes
 * its own TempDir, and they share only constants and helpers, so they can run in any order. The
 * location test also redirects HOME and XDG_DATA_HOME, because the default root is derived from
 * them.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <thread>
#include <filesystem>

#include "stowpad/platform/file_system.hpp"

#include "stowpad/platform/error.hpp"
#include "stowpad/store/library.hpp"
#include "stowpad/store/library_path.hpp"
#include "support/temp_dir.hpp"

namespace stowpad {
namespace {

using testing::TempDir;
namespace stdfs = std::filesystem;

// Builds one library.json record as raw text, so that tests can also write records the library
// itself would not save. Nothing is escaped: `file` must already be valid inside a JSON string,
// and `extra` must begin with a comma, as in ,"storagePath":"Originals/ok".
std::string record(const std::string& id, const std::string& file, const std::string& extra = "") {
  return R"({"id":")" + id + R"(","name":"n","kind":"image","date":1,"file":")" + file +
         R"(","archived":false,"trashed":false)" + extra + "}";
}

// Written in upper case because a test below compares Uuid::string() with this form directly;
// another uses the lower-case spelling of the first id as a duplicate.
const std::string kId1 = "6F1C2D3E-0000-4000-8000-000000000001";
const std::string kId2 = "6F1C2D3E-0000-4000-8000-000000000002";

// Runs `f` and returns a copy of the Error it throws, so a test can examine kind, domain and code
// in one expression. Exceptions of other types pass through and fail the test.
template <typename F>
Error thrownBy(F f) {
  try {
    f();
  } catch (const Error& error) {
    return error;
  }
  // ADD_FAILURE records the failure and carries on; the fatal gtest macros can't be used in a
  // function that returns a value. The Error returned next merely lets the caller's expression
  // finish.
  ADD_FAILURE() << "nothing thrown";
  return Error(ErrorDomain::application, -1, "");
}

TEST(LibraryOpenTest, ReadExistingNeedsLibraryJsonWhileInitCreatesTheFolders) {
  TempDir dir;
  const std::string root = dir / "fresh/library";
  // Not even the parent folder "fresh" exists yet, and this must count as a missing file, not as
  // some other failure.
  EXPECT_TRUE(thrownBy([&] { Library::readExisting(root); }).is(FileErrorKind::readNoSuchFile));
  Library library(root);
  EXPECT_TRUE(library.items().empty());
  EXPECT_TRUE(stdfs::is_directory(root + "/Originals"));
  // Constructing a Library prepares folders only; a folder without library.json is still no
  // library to readExisting.
  EXPECT_FALSE(stdfs::exists(root + "/library.json"));
}

TEST(LibraryOpenTest, RefusesMalformedLibraries) {
  // Most cases are one step away from a valid library. "slash in file with storage path" has an
  // acceptable storagePath and is refused all the same, since `file` is checked on its own. The
  // NUL is written as a JSON escape, so it only comes into being when the parser decodes it.
  struct Case {
    const char* label;
    std::string json;
  } cases[] = {
      {"object", "{}"},
      {"missing trashed", R"([{"id":")" + kId1 + R"(","name":"n","kind":"k","date":1,"file":"f","archived":false}])"},
      {"truncated", "[" + record(kId1, "a.png")},
      {"empty file", ""},
      {"empty name", "[" + record(kId1, "") + "]"},
      {"dot dot", "[" + record(kId1, "..") + "]"},
      {"slash in file", "[" + record(kId1, "a/b") + "]"},
      {"slash in file with storage path", "[" + record(kId1, "a/b", R"(,"storagePath":"Originals/ok")") + "]"},
      {"escaping storage path", "[" + record(kId1, "a", R"(,"storagePath":"..\/..\/etc\/passwd")") + "]"},
      {"absolute storage path", "[" + record(kId1, "a", R"(,"storagePath":"\/etc\/passwd")") + "]"},
      {"NUL in storage path", "[" + record(kId1, "a", R"(,"storagePath":"Originals\/a\u0000b")") + "]"},
  };
  for (const auto& c : cases) {
    // A fresh folder for each case, so nothing left by an earlier one can cause the refusal.
    TempDir dir;
    testing::writeFile(dir / "library.json", c.json);
    // Only the type is checked, because the cases fail at different stages: parsing, decoding or
    // the path checks.
    EXPECT_THROW(Library::readExisting(dir.path()), Error) << c.label;
  }
}

TEST(LibraryOpenTest, DuplicateIdsAreACorruptFile) {
  TempDir dir;
  // The same id as kId1 in lower case. Ids are compared by value, so a different spelling doesn't
  // make a second record.
  const std::string lower = "6f1c2d3e-0000-4000-8000-000000000001";
  testing::writeFile(dir / "library.json", "[" + record(kId1, "a.png") + "," + record(lower, "b.png") + "]");
  EXPECT_TRUE(thrownBy([&] { Library::readExisting(dir.path()); }).is(FileErrorKind::readCorruptFile));
}

TEST(LibraryOpenTest, OpensEmptyAndValidLibrariesWithoutTouchingStoredFiles) {
  TempDir dir;
  // Spaces around and inside the array are valid JSON and must not make the file count as
  // malformed.
  testing::writeFile(dir / "library.json", " [ ] ");
  EXPECT_TRUE(Library::readExisting(dir.path()).items().empty());
  testing::writeFile(dir / "library.json", "[" + record(kId1, "a.png") + "," + record(kId2, "b.png") + "]");
  testing::writeFile(dir / "Originals/a.png", "x");
  const Library library = Library::readExisting(dir.path());  // b.png is missing: fine here
  ASSERT_EQ(library.items().size(), 2u);
  // Records keep the order they have in the file.
  EXPECT_EQ(library.items()[1].id.string(), kId2);
  // openExisting also demands that every stored file exists, so the library that readExisting has
  // just accepted fails here until b.png is written.
  EXPECT_TRUE(thrownBy([&] { Library::openExisting(dir.path()); }).is(FileErrorKind::readNoSuchFile));
  testing::writeFile(dir / "Originals/b.png", "y");
  EXPECT_NO_THROW(Library::openExisting(dir.path()));
}

TEST(LibraryOpenTest, RefusesLinksAndOddFilesBelowTheRoot) {
  TempDir dir;
  testing::writeFile(dir / "elsewhere/secret.png", "s");
  // The folder has to be made first, because symlink doesn't create parents. The link's target
  // lies outside "lib", in "elsewhere".
  stdfs::create_directories(dir / "lib/Originals");
  ::symlink((dir / "elsewhere/secret.png").c_str(), (dir / "lib/Originals/a.png").c_str());
  testing::writeFile(dir / "lib/library.json", "[" + record(kId1, "a.png") + "]");
  // The target exists and is readable, so the refusal is about the link itself and not about a
  // missing file.
  EXPECT_TRUE(thrownBy([&] { Library::readExisting(dir / "lib"); }).is(FileErrorKind::writeInvalidFileName));

  // library.json itself a link, or a FIFO: refused at once, never waited on.
  TempDir other;
  // The target holds a valid empty library; being reached through a link is the only thing wrong
  // with it.
  testing::writeFile(other / "real.json", "[]");
  ::symlink((other / "real.json").c_str(), (other / "library.json").c_str());
  EXPECT_THROW(Library::readExisting(other.path()), Error);
  // An ordinary open of a FIFO for reading blocks until a writer appears. None ever does here, so
  // a careless open would hang the test instead of failing it.
  TempDir fifo;
  ::mkfifo((fifo / "library.json").c_str(), 0600);
  EXPECT_THROW(Library::readExisting(fifo.path()), Error);

  // A ".box-layout" link makes opening fail.
  TempDir marker;
  // An empty library is valid, which leaves the marker link as the only reason for the refusal.
  testing::writeFile(marker / "library.json", "[]");
  ::symlink("/etc/hostname", (marker / ".box-layout").c_str());
  EXPECT_THROW(Library::readExisting(marker.path()), Error);
}

// A library of `count` records in "Originals" ("f0.png", ...), whose stored files
// exist where `withFile` says so.
template <typename WithFile>
void writeLibraryOfFiles(const TempDir& dir, int count, WithFile withFile) {
  std::string json = "[";
  for (int i = 0; i < count; ++i) {
    // 36 characters of UUID text and the terminating NUL.
    char id[37];
    // The index fills the last 12 digits, so ids are distinct and valid: 7 gives
    // "6F1C2D3E-0000-4000-8000-000000000007".
    std::snprintf(id, sizeof id, "6F1C2D3E-0000-4000-8000-%012d", i);
    std::string file = "f";
    file.append(std::to_string(i)).append(".png");
    // The record is written whether or not its file is, which is how callers get records with
    // missing files.
    if (withFile(i)) testing::writeFile(dir / ("Originals/" + file), "x");
    if (i > 0) json.push_back(',');
    json.append(record(id, file));
  }
  testing::writeFile(dir / "library.json", json + "]");
}

TEST(LibraryOpenTest, ChecksManyRecordsInOneFolderLikeOneAtATime) {
  // Enough records to take the listing path of the checker; one link among them.
  TempDir dir;
  // Files whose index is a multiple of 3 are left out, so 100 of the 300 are missing.
  writeLibraryOfFiles(dir, 300, [](int i) { return i % 3 != 0; });  // some files missing: accepted
  EXPECT_EQ(Library::readExisting(dir.path()).items().size(), 300u);
  // f299.png was written, since 299 % 3 is 2, and symlink fails if the name is taken.
  stdfs::remove(dir / "Originals/f299.png");
  // Asserted because, without the link, f299.png would just be one more missing file, which
  // opening accepts.
  ASSERT_EQ(::symlink("/etc/hostname", (dir / "Originals/f299.png").c_str()), 0);
  EXPECT_TRUE(thrownBy([&] { Library::readExisting(dir.path()); }).is(FileErrorKind::writeInvalidFileName));
}

TEST(LibraryOpenTest, AListedFolderRefusesANameNoFolderCanHoldLikeOneLookup) {
  // A name missing from a listing passes without a lookup, unless it is longer than
  // any file name can be: then it fails as LibraryPath::child fails.
  TempDir dir;
  writeLibraryOfFiles(dir, 300, [](int) { return true; });
  std::string json = testing::readFile(dir / "library.json");
  // 300 characters exceed the 255 bytes that Linux file systems commonly allow for one name.
  const std::string longName(300, 'x');
  // Inserts before the closing bracket, the last character of the file. The id ends in
  // 999999999999, so it can't clash with the generated ones, which end in 0 to 299.
  json.insert(json.size() - 1, "," + record("6F1C2D3E-0000-4000-8000-999999999999", longName));
  testing::writeFile(dir / "library.json", json);
  // The expected error comes from a direct lookup of the same path, not from fixed values, so the
  // test holds the two routes to the same domain, code and text.
  const Error expected = thrownBy([&] { LibraryPath::child("Originals/" + longName, dir.path()); });
  const Error got = thrownBy([&] { Library::readExisting(dir.path()); });
  EXPECT_EQ(got.domain(), expected.domain());
  EXPECT_EQ(got.code(), expected.code());
  EXPECT_EQ(got.description(), expected.description());
}

TEST(LibraryOpenTest, RepeatedOpeningsSeeEveryChangeOfALargeFolder) {
  // Large folders' listings are kept between openings while the folder is unchanged;
  // a link that appears afterwards must still be found.
  TempDir dir;
  writeLibraryOfFiles(dir, 1100, [](int) { return true; });
  // One object is handed to all three openings below; with a new one each time, nothing could be
  // carried over from one opening to the next.
  LibraryOpeningCaches caches;
  std::this_thread::sleep_for(std::chrono::milliseconds(2100));  // let the folder's timestamps settle
  EXPECT_EQ(Library::readExisting(dir.path(), &caches).items().size(), 1100u);
  EXPECT_EQ(Library::readExisting(dir.path(), &caches).items().size(), 1100u);
  // Afterwards the folder again holds the same 1100 names and only the type of f7.png differs, so
  // comparing names or their number would not reveal the change.
  stdfs::remove(dir / "Originals/f7.png");
  ASSERT_EQ(::symlink("/etc/hostname", (dir / "Originals/f7.png").c_str()), 0);
  EXPECT_TRUE(thrownBy([&] { Library::readExisting(dir.path(), &caches); }).is(FileErrorKind::writeInvalidFileName));
}

TEST(LibraryOpenTest, NamedBoxesFollowTheMarker) {
  TempDir dir;
  testing::writeFile(dir / "library.json", "[]");
  // The layout is read afresh at each opening: the same folder counts as flat here and as named
  // boxes once the marker exists.
  EXPECT_FALSE(Library::readExisting(dir.path()).namedBoxes());
  testing::writeFile(dir / ".box-layout", "1");
  EXPECT_TRUE(Library::readExisting(dir.path()).namedBoxes());
}

TEST(LibraryTest, SaveThenReadGivesTheSameItems) {
  TempDir dir;
  Library library(dir.path());
  for (int i = 0; i < 3; ++i) {
    // The half second shows whether fractions of a timestamp survive the round trip, and the slash
    // in "t/x" exercises the escaping checked below.
    library.items().push_back(Capture("note " + std::to_string(i), "text", std::to_string(i) + ".txt", "t/x",
                                      Timestamp{726000000.5 + i}, std::nullopt, std::nullopt, CaptureSource::manual,
                                      CaptureCategory::text, std::nullopt));
  }
  library.save();
  // Slashes are written as \/ in library.json, so the text searched for is t\/x.
  EXPECT_NE(testing::readFile(dir / "library.json").find("t\\/x"), std::string::npos);
  // Compares whole records in order, not just their number.
  EXPECT_EQ(Library::readExisting(dir.path()).items(), library.items());
}

TEST(LibraryTest, FailedSaveAndReloadLeaveTheLibraryAsItWas) {
  TempDir dir;
  Library library(dir.path());
  library.items().push_back(Capture("a", "text", "a.txt", std::nullopt, Timestamp{1}, std::nullopt, std::nullopt,
                                    std::nullopt, std::nullopt, std::nullopt));
  library.save();
  const std::string before = testing::readFile(dir / "library.json");
  const auto items = library.items();

  // JSON has no way to write NaN, so the save has to fail, and it must do so before the good file
  // is replaced.
  library.items()[0].offset = std::nan("");
  EXPECT_THROW(library.save(), Error);
  EXPECT_EQ(testing::readFile(dir / "library.json"), before);

  // Puts the valid items back, so the second half starts from a known state and the NaN can't
  // affect the comparison; NaN is unequal even to itself.
  library.items() = items;
  testing::writeFile(dir / "library.json", "[garbage");
  EXPECT_THROW(library.reload(), Error);
  // A reload that fails must keep the items already in memory instead of leaving them empty or
  // half read.
  EXPECT_EQ(library.items(), items);
}

TEST(LibraryTest, NamedBoxLibraryNeverSavesTheFlatWay) {
  TempDir dir;
  testing::writeFile(dir / "library.json", "[]");
  testing::writeFile(dir / ".box-layout", "1");
  Library library = Library::readExisting(dir.path());
  library.items().push_back(Capture("a", "text", "a.txt", std::nullopt, Timestamp{1}, std::nullopt, std::nullopt,
                                    std::nullopt, std::nullopt, std::nullopt));
  // Both outcomes are accepted, success and an Error; only what ends up in library.json is judged.
  try {
    library.save();
  } catch (const Error&) {
  }
  // Whatever the named-box save does, it must not have written the flat form with
  // a record whose file is not in a box folder.
  const std::string written = testing::readFile(dir / "library.json");
  // The record was added without a storagePath. Either the file is still the original "[]", or
  // whatever was saved names a storage path.
  EXPECT_TRUE(written == "[]" || written.find("storagePath") != std::string::npos) << written;
}

TEST(LibraryTest, UrlUsesTheStoredRecord) {
  TempDir dir;
  Library library(dir.path());
  Capture stored("a", "image", "a.png", std::nullopt, Timestamp{1}, std::nullopt, std::nullopt, std::nullopt,
                 std::nullopt, std::nullopt);
  stored.storagePath = "Box/a.png";
  library.items().push_back(stored);
  // Same id as the stored record but no storagePath, like a copy taken before the file was moved.
  // The stored record's path has to win over the copy's.
  Capture copy = stored;
  copy.storagePath.reset();
  // url() answers below the absolute root, whereas the checked path functions tested further down
  // return a location with links resolved.
  EXPECT_EQ(library.url(copy), fs::absolutePath(dir.path()) + "/Box/a.png");
  // This record isn't in the library, so its own fields decide: without a storagePath the file
  // belongs in "Originals".
  Capture stranger("b", "image", "b.png", std::nullopt, Timestamp{1}, std::nullopt, std::nullopt, std::nullopt,
                   std::nullopt, std::nullopt);
  EXPECT_EQ(library.url(stranger), fs::absolutePath(dir.path()) + "/Originals/b.png");
}

TEST(LibraryPathTest, RejectsUnsafeRelativePaths) {
  TempDir dir;
  // Paths are refused, not normalised: "a/../b" would stay inside the root and still fails. The
  // NUL case needs the explicit length 3, or the string would end at the NUL and be the acceptable
  // "a".
  for (const std::string& bad : std::vector<std::string>{"", "/a", "a/", "a//b", ".", "..", "a/./b", "a/../b", std::string("a\0b", 3)}) {
    EXPECT_TRUE(thrownBy([&] { LibraryPath::child(bad, dir.path()); }).is(FileErrorKind::writeInvalidFileName))
        << "[" << bad << "]";
  }
}

TEST(LibraryPathTest, ExaminesEachComponentWithoutFollowingLinks) {
  TempDir dir;
  stdfs::create_directories(dir / "root/box");
  testing::writeFile(dir / "root/file", "x");
  ::symlink((dir / "root/box").c_str(), (dir / "root/linked").c_str());
  ::symlink((dir / "root").c_str(), (dir / "rootlink").c_str());
  const std::string root = dir / "root";

  // Components that don't exist yet are allowed, so a path can be checked before anything is
  // created there.
  EXPECT_EQ(LibraryPath::child("box/missing/deeper", root), fs::resolveLinks(root) + "/box/missing/deeper");
  // The link leads to a folder inside the same root and is refused even so, both on the way to a
  // file and, next, as the last component.
  EXPECT_TRUE(thrownBy([&] { LibraryPath::child("linked/x", root); }).is(FileErrorKind::writeInvalidFileName));
  EXPECT_TRUE(thrownBy([&] { LibraryPath::child("linked", root); }).is(FileErrorKind::writeInvalidFileName));
  // A plain file used as a folder gives the system's own error, ENOTDIR, not the one for unsafe
  // names.
  EXPECT_TRUE(thrownBy([&] { LibraryPath::child("file/x", root); }).is(ErrorDomain::posix, ENOTDIR));
  // A root reached through a link is fine; the result is the resolved location.
  EXPECT_EQ(LibraryPath::child("box", dir / "rootlink"), fs::resolveLinks(root) + "/box");
  // The strict rules apply to the relative part only; the root itself may contain "..", "." or a
  // link.
  EXPECT_EQ(LibraryPath::child("box", dir / "root/../root/."), fs::resolveLinks(root) + "/box");
}

TEST(LibraryPathTest, CheckedOwnedUrlRefusesUnsafeFileNamesEvenWithAStoragePath) {
  TempDir dir;
  Library library(dir.path());
  // The name has a slash while the storagePath set below is acceptable, so only the check of
  // `file` can cause the refusal.
  Capture c("a", "image", "a/b", std::nullopt, Timestamp{1}, std::nullopt, std::nullopt, std::nullopt, std::nullopt,
            std::nullopt);
  c.storagePath = "Originals/ok.png";
  EXPECT_THROW(library.checkedOwnedURL(c), Error);
  c.file = "ok.png";
  // Nothing is stored at this path: the check is about where the file would be, not whether it
  // exists.
  EXPECT_EQ(library.checkedOwnedURL(c), fs::resolveLinks(dir.path()) + "/Originals/ok.png");
}

TEST(LibraryLocationTest, DefaultRootFollowsLocationFileThenSettingsThenDocuments) {
  TempDir dir;
  testing::ScopedEnv data("XDG_DATA_HOME", (dir / "data").c_str());
  testing::ScopedEnv home("HOME", (dir / "home").c_str());
  const std::string settings = Library::settingsRoot();
  EXPECT_EQ(settings, dir / "data/stowpad");
  // Neither location.json nor a library in the settings folder exists yet, so the last choice
  // applies.
  EXPECT_EQ(Library::defaultRoot(), Library::documentsRoot());
  EXPECT_TRUE(Library::documentsRoot().ends_with("/Documents/Stowpad/Box"));

  testing::writeFile(settings + "/location.json", "42");  // not a string: passed over
  EXPECT_EQ(Library::defaultRoot(), Library::documentsRoot());
  // A library.json in the settings folder itself makes that folder the default root.
  testing::writeFile(settings + "/library.json", "[]");
  EXPECT_EQ(Library::defaultRoot(), settings);

  Library::selectRoot(dir / "nowhere/lib");
  // The settings library still exists, so this also shows that a valid location file takes
  // precedence over it.
  EXPECT_EQ(Library::defaultRoot(), dir / "nowhere/lib");
  // The path is stored as a JSON string with escaped slashes; the closing quote in the search
  // shows that it ends at "lib".
  EXPECT_NE(testing::readFile(settings + "/location.json").find("\\/nowhere\\/lib\""), std::string::npos);
  // Selecting a root only records the choice and creates no folder there.
  EXPECT_FALSE(stdfs::exists(dir / "nowhere"));
}

TEST(LibraryTest, ManagedDirectoryCreatesNestedFoldersInsideTheRootOnly) {
  TempDir dir;
  Library library(dir.path());
  EXPECT_TRUE(stdfs::is_directory(library.managedDirectory("a/b/c")));
  // Asking again for a folder that already exists is not an error.
  EXPECT_NO_THROW(library.managedDirectory("a/b"));
  EXPECT_THROW(library.managedDirectory("../escape"), Error);
  // This would be a sibling of the temporary folder, so the refusal has to come before anything is
  // created.
  EXPECT_FALSE(stdfs::exists(dir / "../escape"));
  // 8388608 is 8 × 1024 × 1024. The limits are fixed here so that changing them is a deliberate
  // step.
  EXPECT_EQ(library.fileSearchCache().totalCostLimit(), 8388608u);
  EXPECT_EQ(library.fileSearchCache().countLimit(), 256u);
}

}  // namespace
}  // namespace stowpad
