// A save writes exactly what encoding every record gives, whatever bytes the library
// kept from the file it read or from its last save.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "stowpad/platform/error.hpp"
#include "stowpad/store/library.hpp"
#include "support/library_records.hpp"
#include "store/store_test_support.hpp"
#include "support/materials.hpp"

namespace stowpad {
namespace {

using testing::at;
using testing::readText;
using testing::TempDir;
using testing::writeText;

using testing::note;

std::string libraryFile(const TempDir& folder) { return readText(folder / "library.json"); }

// A library of `count` notes saved by a first library object; returns its root.
void saveNotes(const TempDir& folder, int count) {
  Library library(folder.path());
  for (int i = 0; i < count; ++i) testing::records(library).push_back(note(i));
  library.save();
}

TEST(SaveTest, WritesWhatEncodingEveryRecordGivesAfterEachChange) {
  struct Case {
    const char* name;
    std::function<void(std::vector<Capture>&)> change;
  };
  const Case cases[] = {
      {"nothing", [](auto&) {}},
      {"append", [](auto& items) { items.push_back(note(100)); }},
      {"remove from the middle", [](auto& items) { items.erase(items.begin() + 3); }},
      {"remove the first and the last", [](auto& items) {
         items.erase(items.begin());
         items.pop_back();
       }},
      {"insert at the front", [](auto& items) { items.insert(items.begin(), note(101)); }},
      {"reverse", [](auto& items) { std::reverse(items.begin(), items.end()); }},
      {"rename with escapes", [](auto& items) { items[4].name = "a/b \"quoted\" \\ R\u00e9sum\u00e9 \u4f1a\u8bae\n"; }},
      {"one more digit of a date", [](auto& items) { items[2].date.seconds += 1e-6; }},
      {"optional fields set and cleared", [](auto& items) {
         items[1].favorite = true;
         items[1].storagePath = "Box/x.txt";
         items[1].collectionNumber = -7;
         items[5].text.reset();
         items[5].category.reset();
       }},
      {"same id, other content", [](auto& items) { items[6].file = "other.txt"; }},
      {"everything", [](auto& items) {
         for (Capture& capture : items) capture.trashed = !capture.trashed;
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir folder;
    saveNotes(folder, 10);
    // Both what a library read and what it wrote itself are kept.
    Library library(folder.path());
    for (int round = 0; round < 2; ++round) {
      c.change(testing::records(library));
      library.save();
      EXPECT_EQ(libraryFile(folder), encodeCaptures(library.items()));
      EXPECT_EQ(Library(folder.path(), Library::Opening::existing).items(), library.items());
    }
  }
}

TEST(SaveTest, RewritesRecordsWrittenDifferentlyByOthers) {
  // Another key order, white space, an unknown key, escapes the writer does not use,
  // a number spelled with an exponent: the save writes the records as it spells them.
  TempDir folder;
  const std::string id = "0A4C6C1E-5B7B-4F2E-9E38-7F3B9C2D1A00";
  const std::string foreign =
      "[ {\"name\":\"caf\\u00e9/x\",\"id\":\"" + id +
      "\",\"kind\":\"text\",\"date\":7.26e8,\"file\":\"a.txt\",\"archived\":false,\"trashed\":false,\"extra\":[1]} ,\n"
      "{\"id\":\"1A4C6C1E-5B7B-4F2E-9E38-7F3B9C2D1A00\",\"name\":\"n\",\"kind\":\"text\",\"date\":1.5,\"file\":\"b.txt\","
      "\"archived\":false,\"trashed\":false}]";
  writeText(folder / "library.json", foreign);
  Library library(folder.path());
  library.save();
  EXPECT_EQ(libraryFile(folder), encodeCaptures(library.items()));
  EXPECT_NE(libraryFile(folder).find("caf\u00e9\\/x"), std::string::npos);
  EXPECT_EQ(libraryFile(folder).find("extra"), std::string::npos);
}

TEST(SaveTest, FailedEncodingChangesNothingAndLaterSavesAreWhole) {
  TempDir folder;
  saveNotes(folder, 5);
  const std::string before = libraryFile(folder);
  Library library(folder.path());
  testing::records(library)[2].offset = std::nan("");
  EXPECT_THROW(library.save(), Error);
  EXPECT_EQ(libraryFile(folder), before);
  testing::records(library)[2].offset = 1.5;
  testing::records(library).push_back(note(9));
  library.save();
  EXPECT_EQ(libraryFile(folder), encodeCaptures(library.items()));
}

TEST(SaveTest, LargeLibrariesSavedInPartsStayExact) {
  // A large library is written in parts (the first ones small) while a second thread
  // matches the records ahead: changes at the edges of parts and anywhere else,
  // records moved across them, fresh records at the start of a part.
  TempDir folder;
  saveNotes(folder, 20'100);
  Library library(folder.path());
  library.save();
  EXPECT_EQ(libraryFile(folder), encodeCaptures(library.items()));
  auto& items = testing::records(library);
  items[0].name = "the first record";
  items[511].name = "the last of the first part";
  items[512].text = "the first of the second part";
  items[20'050].text = "near the end";
  items.erase(items.begin() + 10'000);
  items.insert(items.begin() + 1024, note(30'000));
  items.push_back(note(30'001));
  library.save();
  EXPECT_EQ(libraryFile(folder), encodeCaptures(library.items()));
  std::swap(items[1], items[19'000]);
  std::mt19937 random(5);
  for (int edit = 0; edit < 40; ++edit) items[random() % items.size()].favorite = edit % 2 == 0;
  library.save();
  EXPECT_EQ(libraryFile(folder), encodeCaptures(library.items()));
  library.save();
  EXPECT_EQ(libraryFile(folder), encodeCaptures(library.items()));
  EXPECT_EQ(Library(folder.path(), Library::Opening::existing).items(), library.items());

  // A record that cannot be encoded, found after the first parts were written.
  const std::string before = libraryFile(folder);
  items[15'000].offset = std::nan("");
  EXPECT_THROW(library.save(), Error);
  EXPECT_EQ(libraryFile(folder), before);
  items[15'000].offset = 2.5;
  library.save();
  EXPECT_EQ(libraryFile(folder), encodeCaptures(library.items()));
}

TEST(SaveTest, ManySavesOfRandomChangesStayExact) {
  // Random edits over many saves, with large texts so that kept bytes get compacted.
  TempDir folder;
  saveNotes(folder, 40);
  Library library(folder.path());
  std::mt19937 random(11);
  int next = 1000;
  for (int round = 0; round < 60; ++round) {
    auto& items = testing::records(library);
    const auto pick = [&] { return static_cast<std::size_t>(random() % items.size()); };
    switch (random() % 5) {
      case 0: items.push_back(note(next++, std::string(20000 + random() % 5000, 'x'))); break;
      case 1: if (items.size() > 5) items.erase(items.begin() + static_cast<std::ptrdiff_t>(pick())); break;
      case 2: items[pick()].text = std::string(30000, static_cast<char>('a' + random() % 26)); break;
      case 3: std::swap(items[pick()], items[pick()]); break;
      default: items[pick()].name += "/"; break;
    }
    library.save();
    ASSERT_EQ(libraryFile(folder), encodeCaptures(library.items())) << "round " << round;
  }
}

}  // namespace
}  // namespace stowpad
