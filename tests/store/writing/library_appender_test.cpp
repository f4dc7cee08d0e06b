/*
 * Adds notes and copied files to the end of library.json through LibraryAppender, and uses Library
 * to judge the result. Most tests write library.json by hand, open the appender on its folder, add
 * through one of two small helpers, then compare the raw bytes or read the folder again with
 * Library. Opening can end in three ways: an appender, an empty result for a library with named
 * boxes, or the same error that Library gives for a library.json it refuses. The fault tests
 * repeat one add with its file steps failing in turn, and expect the records, the bytes and the
 * Originals folder to be as before.
 */
#include "stowpad/store/library_appender.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "stowpad/platform/application_error.hpp"
#include "stowpad/platform/error.hpp"
#include "stowpad/platform/file_system.hpp"
#include "stowpad/store/library.hpp"
#include "support/fault_harness.hpp"
#include "support/temp_dir.hpp"

namespace stowpad {
namespace {

using testing::readFile;
using testing::TempDir;
using testing::writeFile;

// Two records as another writer may have spelled them: spaces, a key order of its own
// and a key this version does not know, which an append keeps as it is.
const std::string kTwoRecords =
    "[ {\"kind\":\"text\",\"id\":\"11111111-1111-4111-8111-111111111111\",\"name\":\"one\",\"date\":1,"
    "\"file\":\"one.txt\",\"archived\":false,\"trashed\":false,\"future\":[1,2]} ,\n"
    "{\"id\":\"22222222-2222-4222-8222-222222222222\",\"name\":\"two\",\"kind\":\"text\",\"date\":2,"
    "\"file\":\"two.txt\",\"archived\":false,\"trashed\":false} ]\n";

// Fixes everything but the text. No name is passed: the appender takes it from the text, as the
// first test checks.
Capture addNote(LibraryAppender& appender, std::string_view text) {
  return appender.addText(text, std::nullopt, std::nullopt, CaptureSource::manual, CaptureOrigin::quickNote,
                          Timestamp{42});
}

TEST(LibraryAppenderTest, AppendsAfterTheRecordsAsTheyWereWritten) {
  TempDir dir;
  writeFile(dir / "library.json", kTwoRecords);
  // The result has to be tested before use, as opening can succeed without giving an appender.
  auto appender = LibraryAppender::open(dir.path());
  ASSERT_TRUE(appender);
  EXPECT_EQ(appender->size(), 2u);
  const Capture first = addNote(*appender, "a note / with a slash");
  const Capture second = addNote(*appender, "another");
  EXPECT_EQ(appender->size(), 4u);

  const std::string bytes = readFile(dir / "library.json");
  // Everything up to and including the last brace stays byte for byte, with the odd spacing and
  // the "future" key. Only the tail " ]" and the line end are replaced, by a comma, the new
  // records and a bare "]".
  const std::string kept = kTwoRecords.substr(0, kTwoRecords.rfind('}') + 1);
  EXPECT_EQ(bytes, kept + "," + encodeCapture(first) + "," + encodeCapture(second) + "]");
  // What a full opening reads of it: the old records, then the notes, each with its file.
  const Library library(dir.path(), Library::Opening::existing);
  ASSERT_EQ(library.items().size(), 4u);
  // The returned record must equal the one read back, so a caller can use it without opening the
  // library again.
  EXPECT_EQ(library.items()[2], first);
  EXPECT_EQ(library.items()[3], second);
  EXPECT_EQ(first.name, "a note / with a slash");
  EXPECT_EQ(first.category, CaptureCategory::text);
  EXPECT_EQ(readFile(dir / ("Originals/" + first.file)), "a note / with a slash");
  EXPECT_EQ(readFile(dir / ("Originals/" + second.file)), "another");
}

TEST(LibraryAppenderTest, StartsALibraryThatHasNoRecordsYet) {
  // The empty string stands for no library.json at all. The other two are arrays without records,
  // one of them with blanks and a line break inside.
  for (const char* start : {"", "[]", " [ \n ] \n"}) {
    SCOPED_TRACE(std::string("library.json: [") + start + "]");
    TempDir dir;
    const std::string root = dir / "library";
    // For the empty string nothing is written, so not even the root folder exists and the opening
    // has to create it along with Originals.
    if (*start != '\0') writeFile(root + "/library.json", start);
    auto appender = LibraryAppender::open(root);
    ASSERT_TRUE(appender);
    EXPECT_EQ(appender->size(), 0u);
    EXPECT_TRUE(std::filesystem::is_directory(root + "/Originals"));
    const Capture added = addNote(*appender, "first");
    // The first record gets no comma before it, and blanks from the old empty array are not kept.
    EXPECT_EQ(readFile(root + "/library.json"), "[" + encodeCapture(added) + "]");
    EXPECT_EQ(Library::readExisting(root).items(), std::vector<Capture>{added});
  }
}

// Whatever a full opening refuses for library.json and its records, the appender
// refuses with the same error, before anything is written.
TEST(LibraryAppenderTest, RefusesWhatTheOpeningRefusesWithItsError) {
  // Left without its file and closing brace on purpose: each case below adds them, so the cases
  // differ only in what comes after this part.
  const std::string record =
      "{\"id\":\"11111111-1111-4111-8111-111111111111\",\"name\":\"n\",\"kind\":\"text\",\"date\":1,"
      "\"archived\":false,\"trashed\":false,";
  const std::string cases[] = {
      "[",                                                                           // cut short
      "{}",                                                                          // not an array
      "[" + record + "\"file\":\"a.txt\"}" + "," + record + "\"file\":\"b.txt\"}]",  // the same id twice
      "[" + record + "\"file\":\"../a.txt\"}]",  // a file name that leaves its folder
      "[" + record + "\"file\":\"a.txt\",\"storagePath\":\"Box/../../a.txt\"}]",
      "[" + record + "\"file\":\"a.txt\",\"date\":\"soon\"}]",  // a wrong type
      "[" + record + "\"file\":\"a.txt\"}] x",                  // something after the array
      "[{\"name\":\"no id\"}]",
  };
  for (const std::string& content : cases) {
    SCOPED_TRACE(content);
    TempDir dir;
    writeFile(dir / "library.json", content);
    std::string expected;
    try {
      // The expected text is taken from a real opening and not spelled out here, so the two cannot
      // drift apart unnoticed.
      Library library(dir.path(), Library::Opening::create);
      FAIL() << "the opening accepted it";
    } catch (const Error& error) {
      expected = error.description();
    }
    // Clears any Originals folder left by the first opening, so that both start from the same
    // files.
    std::filesystem::remove_all(dir / "Originals");
    try {
      LibraryAppender::open(dir.path());
      FAIL() << "the appender accepted it";
    } catch (const Error& error) {
      EXPECT_EQ(error.description(), expected);
    }
    // Holds for both attempts: neither may repair or rewrite a library.json that it refuses.
    EXPECT_EQ(readFile(dir / "library.json"), content);
  }
}

// An append reaches no other record's file, so their stored items are not examined:
// a record whose file lies behind a link is kept as it is, and every operation that
// reaches that file still refuses it.
TEST(LibraryAppenderTest, LeavesOtherRecordsFilesUnexamined) {
  TempDir dir;
  writeFile(dir / "library.json", kTwoRecords);
  writeFile(dir / "elsewhere/one.txt", "outside");
  std::filesystem::create_directories(dir / "Originals");
  // The link's target exists and can be read, so a refusal is due to the link and not to a missing
  // file.
  ASSERT_EQ(::symlink((dir / "elsewhere/one.txt").c_str(), (dir / "Originals/one.txt").c_str()), 0);
  EXPECT_THROW(Library(dir.path(), Library::Opening::create), Error);
  auto appender = LibraryAppender::open(dir.path());
  ASSERT_TRUE(appender);
  addNote(*appender, "added");
  // Still refused after the append: adding a record neither replaced the link nor made the library
  // acceptable.
  EXPECT_THROW(Library(dir.path(), Library::Opening::create), Error);
  EXPECT_EQ(readFile(dir / "elsewhere/one.txt"), "outside");
}

TEST(LibraryAppenderTest, LeavesANamedBoxLibraryToLibrary) {
  TempDir dir;
  Library library(dir.path());
  library.enableNamedBoxes();
  // An empty result and not an error, so a caller can tell a library it should open with Library
  // from one that is damaged.
  EXPECT_FALSE(LibraryAppender::open(dir.path()));
}

TEST(LibraryAppenderTest, AFailedStepLeavesTheLibraryAsItWas) {
  TempDir dir;
  writeFile(dir / "library.json", kTwoRecords);
  auto appender = LibraryAppender::open(dir.path());
  ASSERT_TRUE(appender);
  // The setup does nothing, so every round uses the same appender and folder. Anything a failed
  // round left behind would also upset the rounds after it.
  const std::size_t fired = testing::forEveryFault(
      [] {}, [&] { addNote(*appender, "maybe"); },
      [&](std::size_t n, bool failed) {
        SCOPED_TRACE(n);
        // The round that succeeds is checked after the loop, where the count must be 3: the two
        // old records and one note.
        if (!failed) return;
        EXPECT_EQ(readFile(dir / "library.json"), kTwoRecords);
        // The count in memory may not run ahead of the file: a record that was not written is not
        // counted.
        EXPECT_EQ(appender->size(), 2u);
        EXPECT_TRUE(std::filesystem::is_empty(dir / "Originals"));
        // No temporary file of library.json is left beside it either.
        std::size_t entries = 0;
        for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(dir.path())) ++entries;
        // The two entries are library.json and Originals.
        EXPECT_EQ(entries, 2u);
      });
  EXPECT_GT(fired, 2u);
  // The object still appends after the failures (the last round succeeded).
  EXPECT_EQ(appender->size(), 3u);
  EXPECT_EQ(Library::readExisting(dir.path()).items().size(), 3u);
}

// Like the note helper, passes no name: the record is named after the last part of the path.
Capture addCopy(LibraryAppender& appender, const std::string& path) {
  return appender.addFile(path, "file", std::nullopt, std::nullopt, Timestamp{7}, CaptureSource::manual, std::nullopt,
                          CaptureOrigin::dragDrop);
}

TEST(LibraryAppenderTest, AddsCopiesOfFilesAndFolders) {
  TempDir dir;
  const std::string root = dir / "library";
  writeFile(root + "/library.json", kTwoRecords);
  writeFile(dir / "report.pdf", "pdf");
  // The file sits one folder down, so the check on the copy also shows that subfolders are copied.
  writeFile(dir / "folder/inner/x.txt", "x");
  auto appender = LibraryAppender::open(root);
  ASSERT_TRUE(appender);
  const Capture file = addCopy(*appender, dir / "report.pdf");
  const Capture folder = addCopy(*appender, dir / "folder");
  EXPECT_EQ(file.name, "report.pdf");
  // The stored file keeps the extension of its source.
  EXPECT_TRUE(file.file.ends_with(".pdf")) << file.file;
  EXPECT_EQ(readFile(root + "/Originals/" + file.file), "pdf");
  EXPECT_EQ(readFile(root + "/Originals/" + folder.file + "/inner/x.txt"), "x");
  const Library library(root, Library::Opening::existing);
  ASSERT_EQ(library.items().size(), 4u);
  EXPECT_EQ(library.items()[2], file);
  EXPECT_EQ(library.items()[3], folder);
  // Only the copies were added beside the records' files: no staging folder is left.
  std::size_t entries = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(root + "/Originals")) ++entries;
  EXPECT_EQ(entries, 2u);
}

TEST(LibraryAppenderTest, RefusesAFolderThatHoldsTheLibraryOrLiesInIt) {
  TempDir dir;
  const std::string root = dir / "library";
  writeFile(root + "/Notes/a.txt", "a");
  auto appender = LibraryAppender::open(root);
  ASSERT_TRUE(appender);
  // In turn: the folder around the library, the library itself and a folder inside it. Copying
  // either of the first two would mean copying the library into its own Originals.
  for (const std::string& folder : {dir.path(), root, root + "/Notes"}) {
    SCOPED_TRACE(folder);
    try {
      addCopy(*appender, folder);
      FAIL() << "added";
    } catch (const Error& error) {
      EXPECT_TRUE(error.is(ApplicationErrorCode::sourceOverlapsLibrary)) << error.description();
    }
  }
  // Opening made Originals but no library.json, and a refused add must not create one either.
  EXPECT_FALSE(std::filesystem::exists(root + "/library.json"));
  EXPECT_TRUE(std::filesystem::is_empty(root + "/Originals"));
}

TEST(LibraryAppenderTest, AFailedStepOfACopyLeavesTheLibraryAsItWas) {
  TempDir dir;
  const std::string root = dir / "library";
  writeFile(dir / "source.bin", "payload");
  writeFile(dir / "folder/inner/x", "x");
  // A single file and a folder tree are copied in different steps, so each gets its own run over
  // the faults.
  for (const std::string& source : {dir / "source.bin", dir / "folder"}) {
    SCOPED_TRACE(source);
    std::optional<LibraryAppender> appender;
    const std::size_t fired = testing::forEveryFault(
        [&] {
          // Unlike the note test, each round starts from a fresh library. The appender is opened
          // again too, as the old one belongs to the folder just removed.
          std::filesystem::remove_all(root);
          writeFile(root + "/library.json", kTwoRecords);
          appender = LibraryAppender::open(root);
        },
        [&] { addCopy(*appender, source); },
        [&](std::size_t n, bool failed) {
          SCOPED_TRACE(n);
          // The two records written by hand, plus the copy in the round where no step fails. The
          // appender's count and library.json must agree on it.
          const std::size_t records = failed ? 2 : 3;
          EXPECT_EQ(appender->size(), records);
          EXPECT_EQ(Library::readExisting(root).items().size(), records);
          if (!failed) return;
          EXPECT_EQ(readFile(root + "/library.json"), kTwoRecords);
          // Neither the copy nor its staging folder is left.
          EXPECT_TRUE(std::filesystem::is_empty(root + "/Originals"));
        });
    EXPECT_GT(fired, 2u);
  }
}

}  // namespace
}  // namespace stowpad
