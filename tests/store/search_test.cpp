// Material search: names and texts, plain-text files read once per version.
#include <fcntl.h>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include "store_test_support.hpp"
#include "stowpad/store/file_search_text.hpp"
#include "trash_test_support.hpp"
#include "support/library_records.hpp"

namespace stowpad {
namespace {

using testing::MaterialLibrary;

// Tests put records in a temporary library and search all of them by name, text or file content.
// Some go below the search to `LibraryInternals`, to read one file's text or look at the cache
// entry kept under its path. `rewriteKeepingVersion` tells a cached answer from a fresh read: the
// bytes on disk change while size and modification time stay as they were.
class SearchTest : public ::testing::Test {
 protected:
  std::vector<std::string> namesOf(const std::vector<Capture>& captures) {
    std::vector<std::string> names;
    for (const Capture& capture : captures) names.push_back(capture.name);
    return names;
  }
  // Passes the records in library order, so the expected lists also check that results keep that
  // order.
  std::vector<std::string> search(std::string_view query) { return namesOf(library.searchMaterials(query, library.items())); }

  // Rewrites a file with the same size and puts its modification time back, so that
  // only a fresh read could see the new bytes.
  void rewriteKeepingVersion(const std::string& path, const std::string& bytes) {
    // The times must be read before the write, which changes them. The size is not checked here,
    // so callers must pass as many bytes as the file already has.
    struct stat before {};
    ASSERT_EQ(::stat(path.c_str(), &before), 0);
    testing::writeText(path, bytes);
    const struct timespec times[2] = {before.st_atim, before.st_mtim};
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
  }

  // Declared before the library so that the locale is set before it is built and outlives it.
  testing::ScopedEnv locale{"LC_ALL", "en_US.UTF-8"};
  MaterialLibrary m;
  Library& library = m.library;
};

TEST_F(SearchTest, ABlankQueryReturnsEverythingIncludingTrashed) {
  m.add("one", "x");
  m.add("two", "y");
  // The second record is trashed directly in memory, and the blank query must still return it.
  testing::records(library)[1].trashed = true;
  EXPECT_EQ(search(" \n\t"), (std::vector<std::string>{"one", "two"}));
}

TEST_F(SearchTest, MatchesNamesIgnoringCaseAndKeepsInputOrder) {
  m.add("holiday photo", "x", "png");
  m.add("Receipt", "y", "png");
  m.add("PHOTO booth", "z", "png");
  EXPECT_EQ(search("  Photo "), (std::vector<std::string>{"holiday photo", "PHOTO booth"}));
  // Two records hold these words between them, but no single name holds all three.
  EXPECT_EQ(search("photo booth receipt"), std::vector<std::string>{});
}

TEST_F(SearchTest, ATextNoteIsMatchedByItsTextOnly) {
  library.addText("milk and eggs", std::nullopt, std::nullopt, CaptureSource::manual, std::nullopt);
  Capture& note = testing::records(library).back();
  // The new name contains neither query word, so a match on "EGGS" can only come from the note's
  // text.
  note.name = "list";
  // The stored file says something else: only `text` counts.
  testing::writeText(library.checkedOwnedURL(note), "butter");
  EXPECT_EQ(search("EGGS"), std::vector<std::string>{"list"});
  EXPECT_EQ(search("butter"), std::vector<std::string>{});
}

TEST_F(SearchTest, PlainTextFilesAreSearchedByContent) {
  // All four files hold the same bytes, so only the extension decides which are searched. "TXT"
  // shows that its case does not matter.
  m.add("notes", "the quick brown fox", "md");
  m.add("upper", "the quick brown fox", "TXT");
  m.add("image", "the quick brown fox", "png");
  m.add("none", "the quick brown fox", "");
  EXPECT_EQ(search("Brown"), (std::vector<std::string>{"notes", "upper"}));
}

TEST_F(SearchTest, DecodesUtf8AndUtf16WithAMarkOnly) {
  // The length is given because the text contains zero bytes, where a plain C string would end. It
  // is 2 bytes of mark plus 8 characters of 2 bytes each, 18 in all.
  const std::string le("\xFF\xFEh\0i\0 \0w\0o\0r\0l\0d\0", 18);
  const std::string be("\xFE\xFF\0h\0i\0 \0w\0o\0r\0l\0d", 18);
  // Not UTF-8 (the last two bytes) and without a mark.
  const std::string bare("h\0i\0 \0w\0o\0r\0l\0d\0\xFF\xFF", 18);
  m.add("le", le, "txt");
  m.add("be", be, "txt");
  m.add("bare", bare, "txt");
  // The byte 0xF6 never occurs in valid UTF-8, so this file yields no text.
  m.add("latin1", "w\xF6rld", "txt");
  EXPECT_EQ(search("WORLD"), (std::vector<std::string>{"le", "be"}));
}

TEST_F(SearchTest, FilesOverOneMebibyteAreNotRead) {
  std::string big(2 * 1024 * 1024, 'a');
  big += "needle";
  m.add("big", big, "txt");
  // Six bytes are left for "needle", which makes the file exactly as large as the limit: the limit
  // itself is still searched. With the word at the very end, a match also shows that the file was
  // read to its last byte.
  std::string edge(library_limits::kMaxSearchedFileSize - 6, 'a');
  edge += "needle";
  m.add("edge", edge, "txt");
  EXPECT_EQ(search("needle"), std::vector<std::string>{"edge"});
}

TEST_F(SearchTest, AFileIsReadOncePerVersion) {
  const Capture notes = m.add("notes", "alpha", "txt");
  const std::string path = library.checkedOwnedURL(notes);
  EXPECT_EQ(search("alpha"), std::vector<std::string>{"notes"});
  // The cost of the entry equals the 5 bytes of "alpha".
  EXPECT_EQ(LibraryInternals::fileSearchCache(library).totalCost(), 5u);

  // "omega" is also 5 bytes long, so neither size nor modification time gives the change away.
  rewriteKeepingVersion(path, "omega");
  EXPECT_EQ(search("alpha"), std::vector<std::string>{"notes"}) << "served from the cache";

  // Only the modification time is set; `UTIME_OMIT` leaves the access time alone. The size is
  // still 5, so the new time alone must cause the file to be read again.
  struct timespec later[2] = {{0, UTIME_OMIT}, {1'700'000'000, 123}};
  ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), later, 0), 0);
  EXPECT_EQ(search("alpha"), std::vector<std::string>{});
  EXPECT_EQ(search("omega"), std::vector<std::string>{"notes"});
  const auto entry = LibraryInternals::fileSearchCache(library).get(path);
  ASSERT_TRUE(entry && *entry);
  ASSERT_TRUE((*entry)->version.modified);
  // The nanoseconds are part of the version, so two writes within the same second can be told
  // apart.
  EXPECT_EQ((*entry)->version.modified->nanoseconds, 123);
}

TEST_F(SearchTest, UndecodableTextIsCachedAsAbsent) {
  // 0xC3 opens a two-byte UTF-8 sequence, but 0x28 cannot continue one, so decoding fails.
  const Capture bad = m.add("bad", "\xC3\x28oops", "txt");
  const std::string path = library.checkedOwnedURL(bad);
  EXPECT_EQ(LibraryInternals::searchableFileText(library, bad), std::nullopt);
  const auto entry = LibraryInternals::fileSearchCache(library).get(path);
  ASSERT_TRUE(entry && *entry);
  // The entry exists but holds no value, which records the failed decoding rather than a missing
  // lookup.
  EXPECT_FALSE((*entry)->value);
  // Six bytes like the original, and valid text this time, so a fresh read would return it.
  rewriteKeepingVersion(path, "goodoo");
  EXPECT_EQ(LibraryInternals::searchableFileText(library, bad), std::nullopt) << "not read again until it changes";
}

TEST_F(SearchTest, UnsafeOrOddStoredFilesGiveNoText) {
  const Capture linked = m.add("linked", "secret", "txt");
  const std::string path = library.checkedOwnedURL(linked);
  std::filesystem::remove(path);
  // The target holds the same text as the original file, so following the link would return
  // "secret" instead of nothing.
  testing::writeText(m.dir / "outside.txt", "secret");
  std::filesystem::create_symlink(m.dir / "outside.txt", path);
  EXPECT_EQ(LibraryInternals::searchableFileText(library, linked), std::nullopt);

  const Capture fifo = m.add("fifo", "x", "txt");
  const std::string fifoPath = library.checkedOwnedURL(fifo);
  std::filesystem::remove(fifoPath);
  // Opening a FIFO for reading normally blocks until a writer appears, and none does here, so a
  // plain blocking open would hang the test.
  ASSERT_EQ(::mkfifo(fifoPath.c_str(), 0600), 0);
  EXPECT_EQ(LibraryInternals::searchableFileText(library, fifo), std::nullopt);
}

TEST(PlainTextExtensionTest, IsATableComparedWithoutCase) {
  for (const char* yes : {"txt", "TXT", "Md", "json", "cpp", "srt", "yml"}) EXPECT_TRUE(isPlainTextExtension(yes)) << yes;
  // "txtx" begins with a listed extension but must not match: the whole extension is compared, not
  // its start.
  for (const char* no : {"", "png", "pdf", "docx", "txtx", "mov"}) EXPECT_FALSE(isPlainTextExtension(no)) << no;
}

}  // namespace
}  // namespace stowpad
