// Damaged and forged backups: each one, generated from a small valid backup, must
// fail to restore with the expected error and leave nothing at the destination.
#include <sys/stat.h>

#include <filesystem>
#include <cctype>
#include <functional>

#include <gtest/gtest.h>

#include "backup_test_support.hpp"
#include "stowpad/platform/error.hpp"

namespace stowpad {
namespace {

using testing::editManifest;
using testing::errorOf;
using testing::writeFile;
namespace fsys = std::filesystem;

// A valid version-2 backup of the sample library, and the names inside it.
struct Fixture {
  // Members are built in declaration order, so `sample` must stay first: `backup` is a path inside
  // its temporary directory, and the constructor body exports its library.
  testing::SampleLibrary sample;
  std::string backup = sample.dir / "backup";
  // Stored `file` names of the three sample items. The cases use them both as paths below "Files"
  // and as the first component of manifest keys, for instance `bundle` + "/sub/b.txt".
  std::string note, photo, bundle;

  // The indexes follow the order in which SampleLibrary adds its items: 0 is the text note, 1 is
  // photo.png, 2 is the bundle folder. Adding an item before these would silently point the cases
  // at the wrong copies.
  Fixture() {
    MaterialBackup::exportBackup(sample.library.items(), sample.root, backup);
    note = sample.library.items()[0].file;
    photo = sample.library.items()[1].file;
    bundle = sample.library.items()[2].file;
  }
  std::string files(const std::string& relative) const { return backup + "/Files/" + relative; }
  std::string id(std::size_t index) const { return sample.library.items()[index].id.string(); }
  // Adds one member to the manifest's "links" and re-signs it.
  void addLink(const std::string& key, const std::string& target) const {
    editManifest(backup, R"("links":{)", R"("links":{")" + key + R"(":")" + target + R"(",)");
  }
  // Swaps the bytes of one copy and leaves the manifest alone, so the recorded digest is still
  // that of the old content.
  void replaceFile(const std::string& relative, std::string_view bytes) const {
    fsys::remove(files(relative));
    writeFile(files(relative), bytes);
  }
};

// One row of the table: a change to a valid backup and the error that restoring it must then give.
// `name` also becomes part of the test's name through caseName, so two rows must still differ
// after their punctuation is replaced.
struct Case {
  const char* name;
  // Runs once per case on a fixture built for that case, so it may damage the backup without
  // undoing it. The stored names are known only at run time, which is why the rows compute their
  // paths from the fixture instead of holding fixed strings.
  std::function<void(const Fixture&)> tamper;
  ErrorDomain domain;
  std::int64_t code;
};

// Error codes are compared as plain integers because a row may belong to either domain: the file
// rows use these enumerator values, the JSON rows use 0.
constexpr auto kCorrupt = static_cast<std::int64_t>(FileErrorKind::readCorruptFile);
constexpr auto kMissing = static_cast<std::int64_t>(FileErrorKind::readNoSuchFile);
constexpr auto kUnknown = static_cast<std::int64_t>(FileErrorKind::readUnknown);
constexpr auto kInvalidName = static_cast<std::int64_t>(FileErrorKind::writeInvalidFileName);
constexpr ErrorDomain kFile = ErrorDomain::file;
constexpr ErrorDomain kJson = ErrorDomain::json;

// Where a row acts decides which check it reaches. Rows that alter "Files" leave the manifest and
// its checksum valid, so the copies must be found to disagree with the manifest. Rows that go
// through editManifest or forgeManifest write a matching checksum, so the failure has to come from
// the manifest's content and not from a stale digest.
const Case kCases[] = {
    // The copies under "Files".
    {"changed byte in a file", [](const Fixture& f) { f.replaceFile(f.note, "first notE"); }, kFile, kCorrupt},
    {"changed byte deep in a folder", [](const Fixture& f) { f.replaceFile(f.bundle + "/sub/b.txt", "bets"); }, kFile, kCorrupt},
    {"extra file in a folder", [](const Fixture& f) { writeFile(f.files(f.bundle + "/sub/extra"), ""); }, kFile, kCorrupt},
    {"extra folder in a folder", [](const Fixture& f) { fsys::create_directory(f.files(f.bundle + "/new")); }, kFile, kCorrupt},
    {"missing entry in a folder", [](const Fixture& f) { fsys::remove(f.files(f.bundle + "/.hidden")); }, kFile, kCorrupt},
    {"folder turned into a file", [](const Fixture& f) {
       // The manifest still lists "sub" as "directory", while a regular file now holds that name.
       // The new file has the same bytes as the former "sub/b.txt", so the kind of the entry is
       // what differs.
       fsys::remove_all(f.files(f.bundle + "/sub"));
       writeFile(f.files(f.bundle + "/sub"), "beta");
     }, kFile, kCorrupt},
    {"missing copy", [](const Fixture& f) { fsys::remove(f.files(f.photo)); }, kFile, kMissing},
    {"link inside a copied folder", [](const Fixture& f) { fsys::create_symlink("../a.txt", f.files(f.bundle + "/sub/evil")); }, kFile, kCorrupt},
    {"FIFO inside a copied folder", [](const Fixture& f) { ::mkfifo(f.files(f.bundle + "/fifo").c_str(), 0600); }, kFile, kCorrupt},
    {"FIFO as a copied item", [](const Fixture& f) {
       // The name must be free first, because mkfifo fails on an existing path and its result is
       // not checked here. An ordinary open of a FIFO for reading waits for a writer, so a restore
       // that opened it that way would hang instead of reporting an error.
       fsys::remove(f.files(f.photo));
       ::mkfifo(f.files(f.photo).c_str(), 0600);
     }, kFile, kCorrupt},
    {"link as a copied item", [](const Fixture& f) {
       fsys::remove(f.files(f.photo));
       // The link leads to a real, undamaged copy in the same backup, and the restore must still
       // refuse it. This row expects the invalid-name error, not the corrupt-file error of its
       // neighbours.
       fsys::create_symlink(f.files(f.note), f.files(f.photo));
     }, kFile, kInvalidName},
    // The checksum file.
    {"checksum with a line end", [](const Fixture& f) {
       // The text is read before the file is removed, since the new content is built from it. The
       // digits stay correct and only a line end is added, so a reader that trims white space
       // would wrongly accept this file.
       const std::string sum = testing::readFile(f.backup + "/Stowpad-backup.sha256");
       fsys::remove(f.backup + "/Stowpad-backup.sha256");
       writeFile(f.backup + "/Stowpad-backup.sha256", sum + "\n");
     }, kFile, kCorrupt},
    {"checksum in upper case", [](const Fixture& f) {
       std::string sum = testing::readFile(f.backup + "/Stowpad-backup.sha256");
       // toupper is undefined for negative values other than EOF, hence the cast to unsigned char.
       // The digest keeps its numeric value, so this row checks that the comparison is exact and
       // does not ignore case.
       for (char& c : sum) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
       fsys::remove(f.backup + "/Stowpad-backup.sha256");
       writeFile(f.backup + "/Stowpad-backup.sha256", sum);
     }, kFile, kCorrupt},
    {"huge checksum file", [](const Fixture& f) {
       const std::string sum = testing::readFile(f.backup + "/Stowpad-backup.sha256");
       fsys::remove(f.backup + "/Stowpad-backup.sha256");
       // The correct digest comes first and 8 << 20 = 8,388,608 more bytes follow, so comparing
       // just the leading characters would let the file pass.
       writeFile(f.backup + "/Stowpad-backup.sha256", sum + std::string(8 << 20, 'a'));
     }, kFile, kCorrupt},
    {"checksum file missing", [](const Fixture& f) { fsys::remove(f.backup + "/Stowpad-backup.sha256"); }, kFile, kMissing},
    {"manifest changed, checksum not", [](const Fixture& f) {
       std::string text = testing::manifestOf(f.backup);
       // One letter changes, "first note" to "First note", which keeps the length and leaves valid
       // JSON. The old checksum is the only sign of the change, so the file is written directly:
       // forgeManifest would write a new checksum as well.
       text[text.find("first note")] = 'F';
       fsys::remove(f.backup + "/Stowpad-backup.json");
       writeFile(f.backup + "/Stowpad-backup.json", text);
     }, kFile, kCorrupt},
    {"manifest missing", [](const Fixture& f) { fsys::remove(f.backup + "/Stowpad-backup.json"); }, kFile, kMissing},
    {"manifest is a FIFO", [](const Fixture& f) {
       fsys::remove(f.backup + "/Stowpad-backup.json");
       ::mkfifo((f.backup + "/Stowpad-backup.json").c_str(), 0600);
     }, kFile, kUnknown},
    // The manifest's JSON.
    {"not JSON", [](const Fixture& f) { testing::forgeManifest(f.backup, "{\"version\":2,"); }, kJson, 0},
    {"not an object", [](const Fixture& f) { testing::forgeManifest(f.backup, "[]"); }, kJson, 0},
    {"trailing text", [](const Fixture& f) { testing::forgeManifest(f.backup, testing::manifestOf(f.backup) + "x"); }, kJson, 0},
    {"version as text", [](const Fixture& f) { editManifest(f.backup, R"("version":2)", R"("version":"2")"); }, kJson, 0},
    {"version not whole", [](const Fixture& f) { editManifest(f.backup, R"("version":2)", R"("version":2.5)"); }, kJson, 0},
    {"checksums missing", [](const Fixture& f) { editManifest(f.backup, R"("checksums":)", R"("checksumz":)"); }, kJson, 0},
    {"captures missing", [](const Fixture& f) { editManifest(f.backup, R"("captures":)", R"("capturez":)"); }, kJson, 0},
    {"captures not an array", [](const Fixture& f) { editManifest(f.backup, R"("captures":[)", R"("captures":{"a":[)"); editManifest(f.backup, R"(],"checksums")", R"(]},"checksums")"); }, kJson, 0},
    {"capture without id", [](const Fixture& f) { editManifest(f.backup, R"({"id":)", R"({"ident":)"); }, kJson, 0},
    {"checksum value a number", [](const Fixture& f) { editManifest(f.backup, R"("directory")", "1"); }, kJson, 0},
    {"links an array", [](const Fixture& f) { editManifest(f.backup, R"("links":{)", R"("links":[],"x":{)"); }, kJson, 0},
    {"checksums key repeated", [](const Fixture& f) { editManifest(f.backup, R"("checksums":{)", R"("checksums":{"a":"b","a":"c",)"); }, kJson, 0},
    // Versions and links.
    {"version 3", [](const Fixture& f) { editManifest(f.backup, R"("version":2)", R"("version":3)"); }, kFile, kCorrupt},
    {"version 1 with links", [](const Fixture& f) { editManifest(f.backup, R"("version":2)", R"("version":1)"); }, kFile, kCorrupt},
    {"version 2 without links", [](const Fixture& f) { editManifest(f.backup, R"("links":)", R"("linkz":)"); }, kFile, kCorrupt},
    {"version 2 with null links", [](const Fixture& f) { editManifest(f.backup, R"("links":{)", R"("links":null,"x":{)"); }, kFile, kCorrupt},
    {"link at the top level", [](const Fixture& f) { f.addLink("evil", "/etc"); }, kFile, kCorrupt},
    {"link under a file", [](const Fixture& f) { f.addLink(f.photo + "/x", "t"); }, kFile, kCorrupt},
    {"link with ..", [](const Fixture& f) { f.addLink(f.bundle + "/../x", "t"); }, kFile, kCorrupt},
    {"link with .", [](const Fixture& f) { f.addLink(f.bundle + "/./x", "t"); }, kFile, kCorrupt},
    {"link with an empty component", [](const Fixture& f) { f.addLink(f.bundle + "//x", "t"); }, kFile, kCorrupt},
    {"link with NUL in its path", [](const Fixture& f) { f.addLink(f.bundle + "/x\\u0000y", "t"); }, kFile, kCorrupt},
    {"link with NUL in its target", [](const Fixture& f) { f.addLink(f.bundle + "/x", "t\\u0000u"); }, kFile, kCorrupt},
    {"link with an empty target", [](const Fixture& f) { f.addLink(f.bundle + "/x", ""); }, kFile, kCorrupt},
    {"link shadowing a checksum key", [](const Fixture& f) { f.addLink(f.bundle + "/a.txt", "t"); }, kFile, kCorrupt},
    {"link shadowing a folder", [](const Fixture& f) { f.addLink(f.bundle + "/sub", "/"); }, kFile, kCorrupt},
    {"link outside the exported items", [](const Fixture& f) { f.addLink("other/x", "t"); }, kFile, kCorrupt},
    {"link in a missing folder", [](const Fixture& f) { f.addLink(f.bundle + "/nope/x", "t"); }, kFile, kCorrupt},
    {"link below another link", [](const Fixture& f) { f.addLink(f.bundle + "/sub/link/x", "t"); }, kFile, kCorrupt},
    // Records and checksums.
    {"duplicate ids", [](const Fixture& f) { editManifest(f.backup, f.id(1), f.id(0)); }, kFile, kCorrupt},
    {"file of ..", [](const Fixture& f) { editManifest(f.backup, "\"file\":\"" + f.photo, R"("file":"..)"); }, kFile, kCorrupt},
    {"file with a slash", [](const Fixture& f) { editManifest(f.backup, "\"file\":\"" + f.photo, "\"file\":\"" + f.bundle + "\\/sub"); }, kFile, kCorrupt},
    {"file with NUL", [](const Fixture& f) { editManifest(f.backup, "\"file\":\"" + f.photo, "\"file\":\"" + f.photo + "\\u0000"); }, kFile, kCorrupt},
    {"checksum changed", [](const Fixture& f) { editManifest(f.backup, R"(":"directory")", R"(":"0000")"); }, kFile, kCorrupt},
    {"checksum for an undeclared entry", [](const Fixture& f) { editManifest(f.backup, R"("checksums":{)", "\"checksums\":{\"" + f.bundle + "/ghost\":\"directory\","); }, kFile, kCorrupt},
    {"checksum missing for an entry", [](const Fixture& f) { editManifest(f.backup, "\"" + f.bundle + "\\/sub\":\"directory\",", ""); }, kFile, kCorrupt},
};

class HostileBackupTest : public ::testing::TestWithParam<Case> {};

// Builds a new backup for each row, shows that it restores, applies the row's change and restores
// again to a second destination. Separate destinations matter because a restore refuses one that
// already exists, which would hide the error under test.
TEST_P(HostileBackupTest, FailsAndLeavesNothingBehind) {
  const Case& c = GetParam();
  Fixture fixture;
  // The untouched fixture restores: each case fails because of its one change.
  ASSERT_NO_THROW(MaterialBackup::restore(fixture.backup, fixture.sample.dir / "control"));
  c.tamper(fixture);
  const std::string destination = fixture.sample.dir / "restored";
  // If the restore succeeds by mistake, errorOf records a failure and returns an application error
  // with code -1, so the two comparisons below fail as well.
  const Error error = errorOf([&] { MaterialBackup::restore(fixture.backup, destination); });
  EXPECT_EQ(error.domain(), c.domain) << error.description();
  EXPECT_EQ(error.code(), c.code) << error.description();
  // Looks beside the destination too: a staging folder left in the sample's directory by either
  // restore fails the case.
  testing::expectNothingAt(destination);
}

// GoogleTest accepts only letters, digits and underscores in these names, so other characters
// become underscores one for one. Keeping the length keeps "link with ." and "link with .." apart:
// they end in two and three underscores.
std::string caseName(const ::testing::TestParamInfo<Case>& info) {
  std::string name;
  for (const char* p = info.param.name; *p != '\0'; ++p) name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
  return name;
}

// The rows show up as Tampered/HostileBackupTest.FailsAndLeavesNothingBehind/ followed by the
// converted name, for example changed_byte_in_a_file, which can be used as a filter to run one
// case.
INSTANTIATE_TEST_SUITE_P(Tampered, HostileBackupTest, ::testing::ValuesIn(kCases), caseName);

// Compared as text, "alias/Files/new" is not below the backup's path; it is so only after the link
// is resolved. The refusal must therefore rest on the real location.
TEST(HostileBackupDestinationTest, RefusesADestinationInsideTheBackupThroughALink) {
  Fixture fixture;
  fsys::create_directory_symlink(fixture.backup, fixture.sample.dir / "alias");
  const Error error = errorOf([&] { MaterialBackup::restore(fixture.backup, fixture.sample.dir / "alias/Files/new"); });
  EXPECT_TRUE(error.is(FileErrorKind::writeFileExists)) << error.description();
  // Both checks use the backup's real path, where a destination or staging folder created through
  // the alias would turn up.
  EXPECT_FALSE(fsys::exists(fixture.backup + "/Files/new"));
  EXPECT_TRUE(testing::namesStartingWith(fixture.backup + "/Files", ".Stowpad-").empty());
}

TEST(HostileBackupDestinationTest, RecreatesLinksVerbatimAndNeverFollowsThem) {
  Fixture fixture;
  // A link pointing out of the library is data: restored as is, never dereferenced.
  fixture.addLink(fixture.bundle + "/sub/escape", "../../../../../../etc/passwd");
  // Unlike the rejected link rows, "sub/escape" lies in a declared folder and clashes with no
  // other entry, so the restore has to succeed even though its target leads outside.
  const std::string destination = fixture.sample.dir / "restored";
  MaterialBackup::restore(fixture.backup, destination);
  const Library restored(destination, Library::Opening::existing);
  // Asks the library for the folder's place because a restore moves items into named boxes. Index
  // 2 is still the bundle, as the restore keeps the order of the records.
  const std::string folder = restored.checkedOwnedURL(restored.items()[2]);
  // read_symlink returns the link's own text without resolving it, so the test does not depend on
  // what exists at the target.
  EXPECT_EQ(fsys::read_symlink(folder + "/sub/escape"), "../../../../../../etc/passwd");
  EXPECT_EQ(fsys::read_symlink(folder + "/sub/link"), "../a.txt");
}

}  // namespace
}  // namespace stowpad
