// The command line answers list, search and get from an index of the library that
// decodes only the records it answers: the output, the errors and the exit status
// are byte for byte those of the queries over a fully opened library.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "stowpad/agent/capture_agent.hpp"
#include "stowpad/store/library_index.hpp"
#include "support/temp_dir.hpp"

namespace stowpad {
namespace {

using testing::TempDir;
using testing::writeFile;
namespace stdfs = std::filesystem;

// Kept exactly as written: both runs of a comparison use the same root, so paths need no
// placeholder.
struct Outcome {
  int status;
  std::string out;
  std::string err;
};

// Answers one command either way. The opener is passed in both cases; an empty ReadIndex is what
// makes the agent use the fully opened library.
Outcome run(const std::vector<std::string>& arguments, const std::string& root, bool indexed) {
  const CaptureAgent::ReadLibrary readLibrary = [&](LibraryOpeningCaches*) {
    return std::make_shared<const Library>(Library(root, Library::Opening::existing));
  };
  // The agent decides through `texts` whether the index reads the texts, and the choice is handed
  // on unchanged.
  const CaptureAgent::ReadIndex readIndex = [&](LibraryIndex::Texts texts) {
    return std::make_shared<const LibraryIndex>(LibraryIndex::readExisting(root, texts));
  };
  std::istringstream in;
  std::ostringstream out, err;
  const int status = CaptureAgent::run(arguments, std::nullopt, readLibrary, {in, out, err},
                                       indexed ? readIndex : CaptureAgent::ReadIndex());
  return {status, out.str(), err.str()};
}

// One record as JSON text. `extra` has to begin with a comma and comes last, so a key repeated
// there, such as a second "name", follows the first one. A `date` of 0 stands for 1000 + n, so
// that date itself cannot be asked for.
std::string record(int n, const std::string& extra = "", double date = 0) {
  // 24 characters of prefix, 12 digits and the terminating zero make 37.
  char id[37];
  std::snprintf(id, sizeof id, "A0000000-0000-4000-8000-%012d", n);
  return std::string(R"({"id":")") + id + R"(","name":"note )" + std::to_string(n) + R"(","kind":"text","date":)" +
         std::to_string(date != 0 ? date : 1000.0 + n) + R"(,"file":"f)" + std::to_string(n) +
         R"(.txt","archived":false,"trashed":false)" + extra + "}";
}

// Joins without checking anything, so malformed records pass into the file as they are.
std::string array(const std::vector<std::string>& records) {
  std::string text = "[";
  for (std::size_t i = 0; i < records.size(); ++i) text += (i > 0 ? "," : "") + records[i];
  return text + "]";
}

// `make` receives a root that does not exist yet and leaves there whatever the case is about,
// possibly nothing at all.
struct LibraryCase {
  const char* name;
  std::function<void(const std::string& root)> make;
};

// Sound and broken libraries side by side. Several hold two faults, so that which one is reported
// is compared too. The truncated file is cut at 150 characters: the bracket, record 1 (143
// characters) and the comma take 145, so the cut falls five characters into record 2.
std::vector<LibraryCase> libraries() {
  // The text is copied into the closure, since `make` runs after this function has returned.
  const auto json = [](std::string text) {
    return [text](const std::string& root) { writeFile(root + "/library.json", text); };
  };
  std::vector<std::string> many;
  // 19 of the 130 are trashed, which leaves 111, more than one answer lists. Dates repeat every 40
  // records (3, 43, 83 and 123 share one), so the choice and the order depend on how ties are
  // resolved.
  for (int i = 0; i < 130; ++i) many.push_back(record(i, i % 7 == 0 ? R"(,"trashed":true)" : "", 1000.0 + i % 40));
  // Over a megabyte: read in stretches on two threads. Every text holds what looks like
  // the boundary between two records, and escapes that decode aside.
  const auto large = [](const std::function<void(std::vector<std::string>&)>& spoil) {
    // `spoil` changes single records before they are joined, so a case can place its fault at a
    // chosen position, early or in the last stretch.
    std::vector<std::string> records;
    for (int i = 0; i < 6000; ++i) {
      records.push_back(record(i, std::string(i % 11 == 0 ? R"(,"trashed":true)" : "") +
                                      R"(,"text":"Invoice },{\"id\":\"x\"},{ caf\u00e9 )" + std::string(150, 'x') +
                                      " " + std::to_string(i) + "\"",
                               1000.0 + i % 97));
    }
    spoil(records);
    return array(records);
  };
  // For cases that keep every record sound, or put the fault behind the array.
  const auto unchanged = [](std::vector<std::string>&) {};
  return {
      {"many with equal dates and trashed ones", json(array(many))},
      {"escapes, unknown keys, nulls and repeated keys",
       json(array({record(1, R"(,"name":"caf\u00e9 \/ \"quoted\"","text":"Invoice\nline","extra":{"a":[1,null]})"),
                   record(2, R"(,"text":null,"storagePath":null,"favorite":null,"name":"second","name":"INVOICE later")"),
                   record(3, R"(,"storagePath":"Box\/deep\/f3.txt","batch":"B0000000-0000-4000-8000-000000000001")"),
                   record(4, R"(,"trashed":true,"text":"invoice")")}))},
      {"white space around everything", json(" [ " + record(1) + " ,\n\t" + record(2) + " ] \n")},
      {"empty", json("[]")},
      {"no library.json", [](const std::string&) {}},
      {"not an array", json("{}")},
      {"truncated", json(array({record(1), record(2)}).substr(0, 150))},
      {"wrong type", json(array({record(1, R"(,"archived":"no")")}))},
      {"a later record malformed after an unsafe path",
       json(array({record(1, R"(,"storagePath":"..\/x")"), record(2, R"(,"kind":3)")}))},
      {"duplicate ids after a bad path",
       json("[" + record(1, R"(,"file":"a\/b")") + "," + record(2) + "," + record(2) + "]")},
      {"duplicate ids in other letter case", json(R"([{"id":"a0000000-0000-4000-8000-000000000009","name":"x","kind":"k","date":1,"file":"g","archived":false,"trashed":false},)" + record(9).substr(0) + "]")},
      {"unsafe file name", json(array({record(1), record(2, R"(,"file":"..")")}))},
      {"link below the root", [&](const std::string& root) {
         stdfs::create_directories(root + "/Originals");
         // f2.txt is the file of record 2, so its path leads out of the library through a link,
         // while record 1 stays ordinary.
         stdfs::create_symlink("/etc/passwd", root + "/Originals/f2.txt");
         writeFile(root + "/library.json", array({record(1), record(2)}));
       }},
      {"linked Originals", [&](const std::string& root) {
         stdfs::create_directories(root);
         // Here the folder itself is the link, so the path of each record passes through it.
         stdfs::create_symlink("/etc", root + "/Originals");
         writeFile(root + "/library.json", array({record(1)}));
       }},
      {"library.json is a folder", [](const std::string& root) { stdfs::create_directories(root + "/library.json"); }},
      {"library.json is a FIFO", [](const std::string& root) {
         // Opening a FIFO for reading normally waits for a writer, and none ever comes; a reader
         // that did so would hang the test instead of failing.
         stdfs::create_directories(root);
         ::mkfifo((root + "/library.json").c_str(), 0644);
       }},
      {"box layout marker is a link", [&](const std::string& root) {
         writeFile(root + "/library.json", array({record(1)}));
         // The link points to an existing file, so a reader that follows links sees a marker and
         // one that looks at the link itself does not.
         stdfs::create_symlink(root + "/library.json", root + "/.box-layout");
       }},
      {"not UTF-8", json("[" + record(1).substr(0, 60) + "\xff\"}]")},
      {"unknown raw value", json(array({record(1, R"(,"source":"robot")")}))},
      {"integer out of range", json(array({record(1, R"(,"collectionNumber":1e300)")}))},
      {"trailing garbage", json(array({record(1)}) + "x")},
      {"large", json(large(unchanged))},
      {"large, malformed near the end", json(large([](auto& r) { r[5990] = record(5990, R"(,"kind":3)"); }))},
      {"large, malformed early and late", json(large([](auto& r) {
         // Two different faults far apart: the index must report the one that the full opening
         // reports, whichever stretch is finished first.
         r[5900] = record(5900, R"(,"date":"x")");
         r[700] = record(700, R"(,"archived":"no")");
       }))},
      {"large, not UTF-8 in the last stretch", json(large([](auto& r) { r[5999] = record(5999, ",\"text\":\"\xff\""); }))},
      {"large, duplicate ids far apart", json(large([](auto& r) { r[5500] = record(3); }))},
      {"large, trailing garbage", json(large(unchanged) + "]")},
  };
}

// The full opening is the reference and no expected text is written here, so a library that cannot
// be opened passes if both ways fail alike. Changing a message for both keeps this test green; the
// wording is held by other tests.
TEST(IndexedQueryTest, AnswersAndFailsExactlyAsTheFullOpening) {
  const std::vector<std::vector<std::string>> commands = {
      {"list"},
      {"search"},
      {"search", "invoice"},
      {"search", "NOTE", "1"},
      {"search", "café"},
      {"get", "a0000000-0000-4000-8000-000000000002"},
      {"get", "A0000000-0000-4000-8000-000000000004"},  // trashed in one library
      {"get", "not an id"},
      {"get"},
  };
  for (const LibraryCase& library : libraries()) {
    TempDir dir;
    // A folder below the temporary one, so that a case can leave the root itself missing.
    const std::string root = dir / "library";
    library.make(root);
    for (const auto& command : commands) {
      std::string label = library.name;
      for (const auto& word : command) label += " [" + word + "]";
      const Outcome full = run(command, root, false);
      const Outcome indexed = run(command, root, true);
      EXPECT_EQ(indexed.status, full.status) << label;
      EXPECT_EQ(indexed.out, full.out) << label;
      EXPECT_EQ(indexed.err, full.err) << label;
    }
  }
}

// Reads the index without texts and still expects each capture to equal the one from the full
// opening. Record 1 carries optional fields, record 2 has none of them.
TEST(IndexedQueryTest, DecodesTheRecordItAnswersWhole) {
  TempDir dir;
  const std::string text = array({record(1, R"(,"collectionNumber":7,"offset":2.5,"origin":"clipboard")"), record(2)});
  writeFile(dir / "library.json", text);
  const LibraryIndex index = LibraryIndex::readExisting(dir.path(), LibraryIndex::Texts::skip);
  const Library library(dir.path(), Library::Opening::existing);
  // Must hold before the loop, which uses the index's size to reach into the library's items.
  ASSERT_EQ(index.size(), 2u);
  for (std::size_t i = 0; i < index.size(); ++i) {
    EXPECT_EQ(index.capture(i), library.items()[i]);
    EXPECT_EQ(index.entry(i).id, library.items()[i].id);
    EXPECT_EQ(index.entry(i).date, library.items()[i].date.seconds);
  }
}

}  // namespace
}  // namespace stowpad
