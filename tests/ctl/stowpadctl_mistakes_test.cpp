// The mistakes stowpadctl catches: ids that name nothing, kinds it can tell or
// suspects, a library folder that is not there, misspelled commands and options, a
// library that is not clean; and the forms that spare a user the mistake
// (--option=value, text from standard input, several files at once).
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <filesystem>

#include "ctl_runner.hpp"
#include "stowpad/platform/json.hpp"
#include "stowpad/store/library.hpp"

namespace stowpad {
namespace {

using testing::CtlOutcome;
using testing::TempDir;

// Runs stowpadctl on a fresh temporary library for each test and compares the exit status, the
// printed JSON, the error text and what the library holds afterwards. ctl() puts the shared
// options before a command and returns the outcome; ok() builds on it by expecting status 0 and
// parsing the answer, and added() takes the new id from that. Operations that fail are expected to
// end with status 1 and wrong command lines with status 2. After a failure the tests read
// library.json or reopen the library to see what was kept.
constexpr const char* kNobody = "00000000-0000-4000-8000-000000000000";

class StowpadctlMistakesTest : public ::testing::Test {
 protected:
  // `input` is the path of a file to serve as standard input, not the text itself, as the "-" test
  // shows.
  CtlOutcome ctl(std::vector<std::string> arguments, const std::string& input = {}) {
    arguments.insert(arguments.begin(), {"--library", root, "--now", "2018-11-05T12:00:00Z"});
    return testing::runStowpadctl(arguments, dir.path(), input);
  }
  Json ok(const std::vector<std::string>& arguments, const std::string& input = {}) {
    const CtlOutcome run = ctl(arguments, input);
    EXPECT_EQ(run.status, 0) << run.err << " from " << arguments.at(0);
    // EXPECT_EQ does not leave the function, so a command that printed nothing still reaches this
    // line; it gives an empty Json instead of handing parseJson an empty string.
    return run.out.empty() ? Json() : parseJson(run.out);
  }
  std::string added(const std::string& text) { return *ok({"add-text", text}).find("id")->stringValue(); }
  std::string libraryFile() { return testing::readText(root + "/library.json"); }

  TempDir dir;
  // Members are initialized in the order they are declared, so `dir` must stay above everything
  // that builds a path from it.
  std::string root = dir / "library";
  // Points the data folder into the temporary one, so that a command writing there leaves the
  // files of whoever runs the tests alone.
  testing::ScopedEnv dataHome{"XDG_DATA_HOME", (dir / "data").c_str()};
  testing::ScopedEnv container{"STOWPAD_GROUP_CONTAINER", (dir / "group").c_str()};
};

TEST_F(StowpadctlMistakesTest, AnIdThatNamesNothingFailsAndChangesNothing) {
  const std::string note = added("kept");
  // Leaves one loose material and one real collection, so the cases can mix ids that exist with
  // one that does not.
  const std::string batch = *ok({"archive", added("boxed"), "--name", "Box"}).find("batch")->stringValue();
  // Taken after all the set-up, because every case is compared with these exact bytes.
  const std::string before = libraryFile();
  // The unknown id stands after a real one for delete and before it for favorite. A command that
  // changed materials one by one as it read the ids would alter the file in one of these orders.
  const struct {
    std::vector<std::string> arguments;
    std::string says;
  } cases[] = {
      {{"delete", note, kNobody}, "stowpadctl: delete: no material with id " + std::string(kNobody)},
      {{"trash", "on", kNobody}, "stowpadctl: trash: no material with id "},
      {{"favorite", "on", kNobody, note}, "stowpadctl: favorite: no material with id "},
      {{"system-trash", kNobody}, "stowpadctl: system-trash: no material with id "},
      {{"export", dir / "out", kNobody}, "stowpadctl: export: no material with id "},
      {{"place", kNobody, "current"}, "stowpadctl: place: no material with id "},
      {{"place", note, std::string("box:") + kNobody}, "stowpadctl: place: missingBox: no box " + std::string(kNobody)},
      {{"archive", kNobody}, "stowpadctl: archive: no material with id "},
      {{"restore", kNobody}, "stowpadctl: restore: no collection with id "},
      {{"rename-collection", kNobody, "Name"}, "stowpadctl: rename-collection: no collection with id "},
      {{"collection-favorite", kNobody, "on"}, "stowpadctl: collection-favorite: no collection with id "},
      {{"restore", note}, "no collection with id " + note},  // a material's id is no collection's
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.arguments[0]);
    const CtlOutcome run = ctl(c.arguments);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out, "");
    EXPECT_NE(run.err.find(c.says), std::string::npos) << run.err;
    EXPECT_EQ(libraryFile(), before);
  }
  EXPECT_FALSE(std::filesystem::exists(dir / "out"));
  // The same command succeeds with a real id, so its failure in the table came from the id and not
  // from the command.
  EXPECT_EQ(ok({"rename-collection", batch, "Renamed"}), Json::object());
}

TEST_F(StowpadctlMistakesTest, TheExtensionTellsTheKindAndAStrayKindIsNamed) {
  testing::writeText(dir / "photo.JPG", "jpeg");
  testing::writeText(dir / "song.flac", "flac");
  std::filesystem::create_directories(dir / "folder");
  testing::writeText(dir / "folder/inside.txt", "x");
  // Several paths give an array in the order of the arguments, where a single path gives one
  // object. No --kind is passed: the upper-case .JPG still counts as an image, and a folder
  // becomes a "file".
  const Json several = ok({"add-file", dir / "photo.JPG", dir / "song.flac", dir / "folder"});
  ASSERT_TRUE(several.isArray());
  ASSERT_EQ(several.arrayValue()->size(), 3u);
  EXPECT_EQ(*(*several.arrayValue())[0].find("kind")->stringValue(), "image");
  EXPECT_EQ(*(*several.arrayValue())[1].find("kind")->stringValue(), "audio");
  EXPECT_EQ(*(*several.arrayValue())[2].find("kind")->stringValue(), "file");

  // An unknown kind is only a warning: the status stays 0 and the material is added.
  const CtlOutcome typo = ctl({"add-file", dir / "photo.JPG", "--kind", "imgae"});
  EXPECT_EQ(typo.status, 0) << typo.err;
  EXPECT_EQ(*parseJson(typo.out).find("kind")->stringValue(), "imgae");  // kept as written
  EXPECT_NE(typo.err.find("warning: kind \"imgae\" is no category"), std::string::npos) << typo.err;
  EXPECT_NE(typo.err.find("the nearest category is \"image\""), std::string::npos) << typo.err;
  // "screenshot" is accepted without a warning, so the check does more than look for words it has
  // never seen. This call adds a material too, which is why the count is taken after it.
  EXPECT_EQ(ctl({"add-file", dir / "photo.JPG", "--kind", "screenshot"}).err, "");

  // A missing file among several: nothing is added.
  const std::size_t count = Library::readExisting(root).items().size();
  const CtlOutcome missing = ctl({"add-file", dir / "photo.JPG", dir / "gone.png"});
  EXPECT_EQ(missing.status, 1);
  EXPECT_NE(missing.err.find("gone.png"), std::string::npos) << missing.err;
  // photo.JPG exists and comes first, yet it is not added either, so the paths must be checked
  // before the first copy.
  EXPECT_EQ(Library::readExisting(root).items().size(), count);

  // A later copy that fails: the records added before it are kept and printed, and the
  // error says how many.
  ASSERT_EQ(::mkfifo((dir / "pipe").c_str(), 0600), 0);
  // The pipe exists, so it gets past the check for missing files and fails only when its turn to
  // be copied comes. It has no extension, so --kind has to be given.
  const CtlOutcome partial = ctl({"add-file", dir / "song.flac", dir / "pipe", "--kind", "file"});
  EXPECT_EQ(partial.status, 1);
  EXPECT_NE(partial.err.find("(1 of 2 files were added before it)"), std::string::npos) << partial.err;
  const Json printed = parseJson(partial.out);
  ASSERT_TRUE(printed.isArray());
  // The answer stays an array even with one record in it, because two files were asked for.
  EXPECT_EQ(printed.arrayValue()->size(), 1u);
  EXPECT_EQ(Library::readExisting(root).items().size(), count + 1);
}

TEST_F(StowpadctlMistakesTest, SelectRootOfAFolderThatIsNotThereFails) {
  const CtlOutcome run = ctl({"select-root", dir / "nowhere"});
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(run.err.find("stowpadctl: select-root: no folder at \"" + (dir / "nowhere") + "\""), std::string::npos)
      << run.err;
  // A refused folder must not be recorded as the selected one.
  EXPECT_FALSE(std::filesystem::exists(Library::settingsRoot() + "/location.json"));
}

TEST_F(StowpadctlMistakesTest, MisspelledWordsGetTheNearestSuggested) {
  const struct {
    std::vector<std::string> arguments;
    std::string says;
  } cases[] = {
      {{"achive"}, "unknown command achive (did you mean archive?)"},
      {{"add-file", "x", "--kidn", "image"}, "unknown option --kidn (did you mean --kind?)"},
      {{"--libary", "x", "collections"}, "unknown option --libary (did you mean --library?)"},
      {{"help", "rolover"}, "no help for rolover (did you mean rollover?)"},
      {{"zzzzzzzzzz"}, "unknown command zzzzzzzzzz\n"},  // nothing near: no guess
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.arguments[0]);
    // Bypasses ctl(), so the words of the case are the whole command line and the misspelled
    // --libary is not preceded by a correct --library.
    const CtlOutcome run = testing::runStowpadctl(c.arguments, dir.path());
    EXPECT_EQ(run.status, 2);
    // For "zzzzzzzzzz" the expected text has a newline right after the word, so an appended
    // suggestion would make this search fail.
    EXPECT_NE(run.err.find(c.says), std::string::npos) << run.err;
  }
}

TEST_F(StowpadctlMistakesTest, OptionsTakeTheirValueAfterAnEqualsSign) {
  const CtlOutcome run = testing::runStowpadctl(
      {"--library=" + root, "add-text", "x", "--source=automatic", "--", "--not=an-option"}, dir.path());
  EXPECT_EQ(run.status, 2) << "two texts";
  // After "--" an argument is text even when it looks like an option with a value, so "--a=b"
  // becomes the note and its name.
  const Json note = ok({"add-text", "--source=automatic", "--", "--a=b"});
  EXPECT_EQ(*note.find("source")->stringValue(), "automatic");
  EXPECT_EQ(*note.find("name")->stringValue(), "--a=b");
}

TEST_F(StowpadctlMistakesTest, TextFromStandardInput) {
  testing::writeText(dir / "input.txt", "first line\nsecond line\n");
  const Json note = ok({"add-text", "-"}, dir / "input.txt");
  const Library library = Library::readExisting(root);
  ASSERT_EQ(library.items().size(), 1u);
  // The stored file must match the input byte for byte, including the last newline.
  EXPECT_EQ(testing::readText(library.checkedOwnedURL(library.items()[0])), "first line\nsecond line\n");
  EXPECT_EQ(*note.find("id")->stringValue(), library.items()[0].id.string());
}

TEST_F(StowpadctlMistakesTest, CheckFailsWhenTheLibraryIsNotClean) {
  added("note");
  // Shows the library is clean beforehand, so the later failure can only come from the stray file.
  EXPECT_EQ(ctl({"check"}).status, 0);
  std::filesystem::create_directories(root + "/Originals");
  testing::writeText(root + "/Originals/stray.txt", "stray");
  const CtlOutcome dirty = ctl({"check"});
  EXPECT_EQ(dirty.status, 1);
  // The report is still printed when the status is 1, so a script can read the findings.
  EXPECT_EQ(parseJson(dirty.out).find("clean")->boolValue(), false);
  EXPECT_NE(dirty.err.find("stowpadctl: check: the library is not clean"), std::string::npos) << dirty.err;
}

}  // namespace
}  // namespace stowpad
