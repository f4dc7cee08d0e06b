/*
 * Exercises how material enters a library: how names are derived, and what addText, addFile,
 * addFiles and insert store and record. Successful adds are checked against the files on disk and
 * often against a library opened again from the same folder. Failing adds, whether refused,
 * interrupted or broken by an injected fault, are checked by comparing records, and mostly files
 * or the folder tree too, with the state before. The fault sweeps build a new library for every
 * round with startAfresh and judge failed rounds with expectAsItWas.
 */
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "stowpad/platform/file_system.hpp"
#include "stowpad/platform/interruption.hpp"
#include "store_test_support.hpp"
#include "support/fault_harness.hpp"
#include "stowpad/platform/application_error.hpp"
#include "stowpad/platform/error.hpp"
#include "stowpad/store/library.hpp"
#include "core/store/library_internals.hpp"
#include "stowpad/text/unicode_text.hpp"

namespace stowpad {
namespace {

using testing::expectIntact;
using testing::readText;
using testing::storedContents;
using testing::TempDir;
using testing::treeOf;
using testing::writeText;

// Slashes and colons become hyphens, control and format characters become spaces, and outer blanks
// are trimmed. Input that leaves nothing usable, or is just "." or "..", falls back to "Box",
// while "../x" only loses its slash.
TEST(SafeComponentTest, TurnsFreeTextIntoOneName) {
  struct Case {
    std::string input;
    std::string expected;
  };
  // The case of 79 letters, two spaces and "y" fixes the order of steps: cutting to 80 characters
  // leaves one trailing space, which must then be trimmed, giving 79. The literal with the invalid
  // byte is split in two because the "b" of "byte" would otherwise be read as part of the hex
  // escape.
  const Case cases[] = {
      {"a/b:c", "a-b-c"},
      {"  ", "Box"},
      {"", "Box"},
      {".", "Box"},
      {"..", "Box"},
      {"../x", "..-x"},
      {"tab\there", "tab here"},
      {"\nline\n", "line"},
      {"zero\u200Bwidth", "zero width"},  // a format character
      {std::string(100, 'x'), std::string(80, 'x')},
      {std::string(79, 'x') + "  y", std::string(79, 'x')},
      {"  padded  ", "padded"},
      {"caf\u00e9", "caf\u00e9"},
      {std::string("bad\xff") + "byte", "bad\uFFFDbyte"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.input);
    EXPECT_EQ(library_names::safeComponent(c.input), c.expected);
  }
}

TEST(SafeComponentTest, StaysWithin255BytesOnCharacterBoundaries) {
  std::string thumbs;  // 80 characters of 8 bytes each (emoji with a skin-tone modifier)
  // Each character is two code points of 4 bytes. A cut that respected only code points would keep
  // 252 bytes and part a thumb from its skin tone.
  for (int i = 0; i < 80; ++i) thumbs += "\U0001F44D\U0001F3FD";
  const std::string name = library_names::safeComponent(thumbs);
  // 31 times 8 is 248; a 32nd character would reach 256, one byte over the limit.
  EXPECT_EQ(name.size(), 248u);  // 31 whole characters
  EXPECT_FALSE(name.empty());
}

class IngestTest : public ::testing::Test {
 protected:
  // Declared before root, whose initializer uses it.
  TempDir dir;
  std::string root = dir / "library";

  // What a library held before a change was tried on it.
  struct Start {
    std::vector<Capture> items;
    std::map<Uuid, std::string> contents;
    std::vector<std::string> tree;
  };
  // A fresh library at `root` holding one note, in the named-box layout when asked.
  Start startAfresh(std::optional<Library>& library, bool namedBoxes) {
    // The folder is emptied before the new Library is constructed on it, so nothing from the
    // previous round, such as a partly finished change, carries over.
    std::filesystem::remove_all(root);
    library.emplace(root);
    library->addText("kept", std::nullopt, std::nullopt, CaptureSource::manual, std::nullopt);
    if (namedBoxes) library->enableNamedBoxes();
    // Taken after the layout switch, so that files moved or created by the switch do not count as
    // differences later.
    return Start{library->items(), storedContents(*library), treeOf(root)};
  }
  // After a failed change: the records, the stored contents and the folder tree
  // as they were, but for an empty Originals folder a failed first add may leave.
  void expectAsItWas(const Library& library, Start start) {
    // start is passed by value because its tree is edited below.
    EXPECT_EQ(library.items(), start.items);
    expectIntact(root, start.contents);
    std::vector<std::string> now = treeOf(root);
    // Removes just the entry for the folder itself, on both sides, so it may be present or absent
    // in either. Files left inside it have entries of their own and still fail the comparison.
    std::erase(now, "Originals/");
    std::erase(start.tree, "Originals/");
    EXPECT_EQ(now, start.tree);
  }
};

// A note's name is its first 48 characters, however many bytes they take, also
// where the name is taken without segmenting the text.
TEST(NoteNameTest, IsTheFirst48Characters) {
  std::string emoji;
  for (int i = 0; i < 50; ++i) emoji += "\U0001F44D\U0001F3FD";  // 50 characters of 8 bytes
  std::string accents;
  for (int i = 0; i < 30; ++i) accents += "e\u0301";  // 30 characters of 3 bytes
  // The byte count must not decide. 49 letters lose one, while 47 letters with "\r\n" are also 49
  // bytes but 48 characters, and stay whole. The 30 accented letters stay whole too, although they
  // take 90 bytes and 60 code points; the 50 emoji are cut to 48, which is 384 bytes.
  const std::string texts[] = {"",
                               "x",
                               std::string(47, 'a'),
                               std::string(48, 'a'),
                               std::string(49, 'a'),
                               std::string(47, 'a') + "\r\n",  // 49 bytes, 48 characters
                               std::string(46, 'a') + "\r\nb",
                               std::string("bad\xff\xfe") + std::string(44, 'z'),
                               emoji,
                               accents};
  for (const std::string& text : texts) {
    SCOPED_TRACE(text);
    const Capture note =
        library_names::noteCapture(text, std::nullopt, std::nullopt, CaptureSource::manual, std::nullopt, std::nullopt);
    EXPECT_EQ(note.name, text::characterPrefix(text, 48));
  }
}

TEST_F(IngestTest, AddTextStoresTheNoteAndRecordsIt) {
  Library library(root);
  // Longer than the 48 characters of a name, so the test can tell the shortened name from the
  // text, which is kept in full.
  const std::string text = std::string(60, 'n');
  const Capture added = library.addText(text, std::nullopt, 2.5, CaptureSource::manual, CaptureOrigin::quickNote,
                                        testing::at("2024-05-05T10:00:00Z"));
  EXPECT_EQ(added.name, std::string(48, 'n'));
  EXPECT_EQ(added.text, text);
  EXPECT_EQ(added.kind, "text");
  EXPECT_EQ(added.category, CaptureCategory::text);
  EXPECT_EQ(added.offset, 2.5);
  EXPECT_TRUE(added.file.ends_with(".txt"));
  // 36 is the length of a UUID in text form. The file name must not begin with the record's own
  // id, so code cannot derive one from the other.
  EXPECT_NE(added.file.substr(0, 36), added.id.string());
  // In the flat layout the path stays unset and the file is found in Originals by its name alone.
  EXPECT_FALSE(added.storagePath);
  EXPECT_EQ(readText(root + "/Originals/" + added.file), text);
  const Library reopened(root, Library::Opening::existingWithFiles);
  ASSERT_EQ(reopened.items().size(), 1u);
  EXPECT_EQ(reopened.items()[0], added);

  // An upper-case scheme and surrounding spaces must not keep the text from being seen as a link.
  const Capture link = library.addText("  HTTPS://EXAMPLE.COM/x  ", std::nullopt, std::nullopt,
                                       CaptureSource::automatic, std::nullopt);
  EXPECT_EQ(link.category, CaptureCategory::link);
  EXPECT_EQ(library.items().size(), 2u);
}

TEST_F(IngestTest, AddFileNamesTheCopyAfterTheExtension) {
  Library library(root);
  struct Case {
    std::string name;
    std::string suffix;
  };
  // Only the last extension counts, so "a.tar.gz" gives ".gz". A name without an extension, or one
  // whose only dot comes first, gives a bare dot at the end.
  const Case cases[] = {{"README", "."}, {"photo.png", ".png"}, {"a.tar.gz", ".gz"}, {".profile", "."}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    writeText(dir / c.name, "content of " + c.name);
    const Capture added = library.addFile(dir / c.name, "file", std::nullopt, std::nullopt,
                                          testing::at("2024-05-05T10:00:00Z"), CaptureSource::manual,
                                          CaptureCategory::file, CaptureOrigin::fileImport);
    EXPECT_EQ(added.name, c.name);
    // A 36-character UUID plus the suffix: 37 for "README" and 40 for "photo.png".
    EXPECT_EQ(added.file.size(), 36 + c.suffix.size());
    EXPECT_TRUE(added.file.ends_with(c.suffix));
    EXPECT_FALSE(added.text);
    EXPECT_EQ(readText(root + "/Originals/" + added.file), "content of " + c.name);
    EXPECT_EQ(readText(dir / c.name), "content of " + c.name);  // the source stays
  }
}

TEST_F(IngestTest, AddFileCopiesAFolderWithoutFollowingLinksBelowIt) {
  const std::string source = dir / "project";
  std::filesystem::create_directories(source + "/sub");
  writeText(source + "/sub/a.txt", "A");
  writeText(dir / "secret", "outside");
  ASSERT_EQ(::symlink((dir / "secret").c_str(), (source + "/link").c_str()), 0);
  // The source handed to addFile is itself a link. That one is followed, unlike the link inside
  // the folder.
  ASSERT_EQ(::symlink(source.c_str(), (dir / "via-link").c_str()), 0);

  Library library(root);
  const Capture added = library.addFile(dir / "via-link", "file", std::nullopt, std::nullopt, Timestamp::now(),
                                        CaptureSource::manual, std::nullopt, std::nullopt);
  const std::string stored = root + "/Originals/" + added.file;
  EXPECT_EQ(readText(stored + "/sub/a.txt"), "A");
  struct stat facts {};
  // lstat describes the link itself; stat would follow it and report the file it points to.
  ASSERT_EQ(::lstat((stored + "/link").c_str(), &facts), 0);
  EXPECT_TRUE(S_ISLNK(facts.st_mode));  // copied as a link, its target not read
  // The top of the copy has to be a real folder, not a link back to the source.
  ASSERT_EQ(::lstat(stored.c_str(), &facts), 0);
  EXPECT_TRUE(S_ISDIR(facts.st_mode));
}

TEST_F(IngestTest, AddFileRefusesAFifoWithoutBlocking) {
  // Opening a FIFO for reading normally waits for a writer, and none exists here, so an add that
  // simply opened the source would hang the test.
  ASSERT_EQ(::mkfifo((dir / "pipe").c_str(), 0600), 0);
  Library library(root);
  EXPECT_THROW(library.addFile(dir / "pipe", "file", std::nullopt, std::nullopt, Timestamp::now(),
                               CaptureSource::manual, std::nullopt, std::nullopt),
               Error);
  EXPECT_TRUE(library.items().empty());
  // The refusal must not leave a placeholder or a partial copy behind.
  EXPECT_TRUE(fs::listDirectory(root + "/Originals").empty());
}

TEST_F(IngestTest, AnInterruptedCopyLeavesTheLibraryAsItWas) {
  writeText(dir / "source.bin", std::string(std::size_t{3} << 20, 'x'));
  std::filesystem::create_directories(dir / "folder/inner");
  writeText(dir / "folder/inner/x", "x");
  Library library(root);
  library.addText("kept", std::nullopt, std::nullopt, CaptureSource::manual, std::nullopt);
  const std::vector<Capture> before = library.items();
  const std::vector<std::string> tree = treeOf(root);
  // The request outlives a single call, so a test left early by an exception would pass it on to
  // later ones. The destructor withdraws it on every way out.
  struct Withdraw {
    ~Withdraw() { interruption::clear(); }
  } withdraw;
  for (const std::string& source : {dir / "source.bin", dir / "folder"}) {
    SCOPED_TRACE(source);
    // Requested before the call, so the copy meets a pending interruption without any timing
    // between threads.
    interruption::request();
    try {
      library.addFile(source, "file", std::nullopt, std::nullopt, Timestamp::now(), CaptureSource::manual,
                      std::nullopt, std::nullopt);
      ADD_FAILURE() << "the add ran to its end";
    } catch (const Error& error) {
      EXPECT_TRUE(error.is(ErrorDomain::posix, EINTR)) << error.description();
    }
    // Withdrawn before the checks, since they open and read the library themselves.
    interruption::clear();
    EXPECT_EQ(library.items(), before);
    EXPECT_EQ(treeOf(root), tree);  // no staging folder, no partial copy
    EXPECT_EQ(Library(root, Library::Opening::existing).items(), before);
  }
}

TEST_F(IngestTest, InsertNeverOverwritesAnOccupiedDestination) {
  Library library(root);
  Capture capture("n", "text", "taken.txt", std::string("new"), Timestamp::now(), std::nullopt, std::nullopt,
                  CaptureSource::manual, std::nullopt, std::nullopt);
  writeText(root + "/Originals/taken.txt", "old");
  bool wrote = false;
  try {
    // The writer only notes that it ran. insert has to find the occupied destination before
    // calling it, because a writer is free to replace whatever is there.
    library.insert(capture, [&](const std::string&) { wrote = true; });
    // FAIL returns from the test at once, so the checks below run only after an exception.
    FAIL() << "insert succeeded";
  } catch (const Error& error) {
    EXPECT_TRUE(error.is(FileErrorKind::writeFileExists)) << error.description();
  }
  EXPECT_FALSE(wrote);
  EXPECT_EQ(readText(root + "/Originals/taken.txt"), "old");
  EXPECT_TRUE(library.items().empty());
}

TEST_F(IngestTest, FailedSaveRemovesTheRecordAndOnlyTheFileWritten) {
  Library library(root);
  const Capture first = library.addText("first", std::nullopt, std::nullopt, CaptureSource::manual, std::nullopt);
  // A record that shares the first one's file name but is stored elsewhere: a failed
  // insert must remove what its writer made, never the other record's file.
  Capture second("second", "text", first.file, std::string("second"), Timestamp::now(), std::nullopt, std::nullopt,
                 CaptureSource::manual, std::nullopt, std::nullopt);
  second.storagePath = "Elsewhere/" + first.file;
  std::filesystem::create_directories(root + "/Elsewhere");
  {
    // The plan lives only inside these braces, so the checks below read the disk without an
    // injected failure.
    testing::FaultPlan plan(1, faults::Operation::rename);  // publishing library.json fails
    EXPECT_THROW(library.insert(second, [](const std::string& destination) { fs::writeFileAtomically(destination, "2"); }),
                 Error);
  }
  ASSERT_EQ(library.items().size(), 1u);
  EXPECT_EQ(readText(root + "/Originals/" + first.file), "first");
  // The writer's file must be gone, while the file of the same name in Originals, checked just
  // above, keeps its content.
  EXPECT_FALSE(fs::entryFacts(root + "/Elsewhere/" + first.file));
  expectIntact(root, storedContents(library));
}

TEST_F(IngestTest, EveryFailedStepOfAnInsertLeavesTheLibraryAsItWas) {
  writeText(dir / "source.bin", "payload");
  std::filesystem::create_directories(dir / "folder/inner");
  writeText(dir / "folder/inner/x", "x");
  for (const bool namedBoxes : {false, true}) {
    // "note" is a marker that selects addText below, not a path; the other two go through addFile
    // as a file and as a folder. Over both layouts this gives six sweeps.
    for (const std::string& source : {std::string("note"), dir / "source.bin", dir / "folder"}) {
      SCOPED_TRACE(source + (namedBoxes ? " (named boxes)" : " (flat)"));
      // Kept outside the callbacks because each round replaces the library, and the change and the
      // check must see the one the setup made.
      std::optional<Library> library;
      Start start;
      const std::size_t fired = testing::forEveryFault(
          [&] { start = startAfresh(library, namedBoxes); },
          [&] {
            if (source == "note") {
              library->addText("added", std::nullopt, std::nullopt, CaptureSource::manual, std::nullopt);
            } else {
              library->addFile(source, "file", std::nullopt, std::nullopt, Timestamp::now(), CaptureSource::manual,
                               std::nullopt, std::nullopt);
            }
          },
          [&](std::size_t n, bool failed) {
            SCOPED_TRACE("failing step " + std::to_string(n));
            if (failed) {
              expectAsItWas(*library, start);
            } else {
              // A round that does not fail must have added exactly one record, so the sweep also
              // proves that the change works.
              EXPECT_EQ(library->items().size(), start.items.size() + 1);
              expectIntact(root, storedContents(*library));
            }
          });
      // Guards against a sweep that passes because hardly any fault was injected: at least three
      // steps must have been made to fail.
      EXPECT_GE(fired, 3u);
    }
  }
}

// Wraps each path with the same kind, source and origin, keeping the order given. The time is
// taken per path, so entries may differ in it.
std::vector<Library::FileToAdd> toAdd(const std::vector<std::string>& paths) {
  std::vector<Library::FileToAdd> files;
  for (const std::string& path : paths) {
    files.push_back(Library::FileToAdd{path, "file", Timestamp::now(), CaptureSource::manual, std::nullopt,
                                       CaptureOrigin::dragDrop});
  }
  return files;
}

TEST_F(IngestTest, AddFilesRecordsEveryCopyInOrderAsOneChange) {
  writeText(dir / "a.txt", "alpha");
  writeText(dir / "b.bin", "beta");
  std::filesystem::create_directories(dir / "folder/inner");
  writeText(dir / "folder/inner/x", "x");
  Library library(root);
  library.addText("kept", std::nullopt, std::nullopt, CaptureSource::manual, std::nullopt);
  // The folder stands between two files, so an add that handled files and folders in separate
  // passes and recorded them in that order would be caught.
  const std::vector<Capture> added = library.addFiles(toAdd({dir / "a.txt", dir / "folder", dir / "b.bin"}));
  ASSERT_EQ(added.size(), 3u);
  ASSERT_EQ(library.items().size(), 4u);
  // Skips the note that was there first: the new records have to follow it, in the order returned.
  EXPECT_EQ(std::vector<Capture>(library.items().begin() + 1, library.items().end()), added);
  EXPECT_EQ(added[0].name, "a.txt");
  EXPECT_EQ(added[1].name, "folder");
  EXPECT_EQ(added[2].name, "b.bin");
  EXPECT_EQ(readText(library.checkedOwnedURL(added[0])), "alpha");
  EXPECT_EQ(readText(library.checkedOwnedURL(added[1]) + "/inner/x"), "x");
  EXPECT_EQ(readText(library.checkedOwnedURL(added[2])), "beta");
  EXPECT_EQ(Library::readExisting(root).items(), library.items());
  expectIntact(root, storedContents(library));
}

TEST_F(IngestTest, AddFilesRefusesTheLibrarysOwnFolderBeforeCopyingAnything) {
  writeText(dir / "a.txt", "alpha");
  Library library(root);
  const std::vector<std::string> tree = treeOf(root);
  try {
    // dir.path() is the parent of root, so copying it would copy the library into itself. The
    // acceptable file comes first on purpose: the unchanged tree below shows that no source is
    // copied before all have been checked.
    library.addFiles(toAdd({dir / "a.txt", dir.path()}));
    ADD_FAILURE() << "a folder holding the library was taken";
  } catch (const Error& error) {
    EXPECT_EQ(error.code(), static_cast<std::int64_t>(ApplicationErrorCode::sourceOverlapsLibrary));
  }
  EXPECT_TRUE(library.items().empty());
  EXPECT_EQ(treeOf(root), tree);
}

TEST_F(IngestTest, EveryFailedStepOfAddFilesLeavesTheLibraryAsItWas) {
  writeText(dir / "source.bin", "payload");
  std::filesystem::create_directories(dir / "folder/inner");
  writeText(dir / "folder/inner/x", "x");
  for (const bool namedBoxes : {false, true}) {
    SCOPED_TRACE(namedBoxes ? "named boxes" : "flat");
    std::optional<Library> library;
    Start start;
    const std::size_t fired = testing::forEveryFault(
        [&] { start = startAfresh(library, namedBoxes); },
        [&] { library->addFiles(toAdd({dir / "source.bin", dir / "folder", dir / "source.bin"})); },
        [&](std::size_t n, bool failed) {
          SCOPED_TRACE("failing step " + std::to_string(n));
          if (failed) {
            expectAsItWas(*library, start);
          } else {
            // Three more than the one note kept from the start, so four in all; the repeated
            // source is not merged.
            EXPECT_EQ(library->items().size(), start.items.size() + 3);
            expectIntact(root, storedContents(*library));
          }
        });
    EXPECT_GE(fired, 5u);
  }
}

}  // namespace
}  // namespace stowpad
