// stowpadctl driven as a separate process, as a shell would.
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>

#include "stowpad/platform/json.hpp"
#include "stowpad/store/library.hpp"
#include "support/temp_dir.hpp"

// Starts the built stowpadctl as a child process for each command and checks it the way a shell
// user would see it. ctl() spawns the program, waits for it and returns its status with the
// captured output; ok() adds the demand for status 0 and exactly one line of JSON. The tests chain
// commands by passing printed ids on to later ones, then open the same folder with Library in
// their own process to see what was stored. The child is given this process's `environ`, so
// variables set by a test reach it.
extern char** environ;

namespace stowpad {
namespace {

using testing::TempDir;

// `status` is the exit code, or -1 when the child did not exit normally, for example when a signal
// ended it.
struct Outcome {
  int status;
  std::string out;
  std::string err;
};

class StowpadctlTest : public ::testing::Test {
 protected:
  // Runs stowpadctl with the library and a fixed clock and zone before `arguments`.
  Outcome ctl(std::vector<std::string> arguments, bool withGlobals = true) {
    // Passing false leaves the command line to the test, for cases about the library variable or
    // about a bad --tz or --now.
    if (withGlobals) {
      arguments.insert(arguments.begin(),
                       {"--library", root, "--tz", "America/Sao_Paulo", "--now", "2018-11-05T12:00:00Z"});
    }
    // Inserted last so that it ends up first, ahead of the global options, where argv[0] is
    // expected.
    arguments.insert(arguments.begin(), STOWPADCTL_PATH);
    // The pointers lead into the strings of `arguments`, so they are collected after the last
    // insertion, which could move the strings, and the vector must stay untouched until the spawn.
    // The list ends with a null pointer, as posix_spawn requires.
    std::vector<char*> argv;
    for (auto& a : arguments) argv.push_back(a.data());
    argv.push_back(nullptr);
    const std::string outPath = dir / "stdout";
    const std::string errPath = dir / "stderr";
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Output goes to files rather than pipes, so the child cannot block on a full pipe while this
    // process sits in waitpid. Every call reuses the two files, and O_TRUNC drops what the
    // previous command wrote.
    posix_spawn_file_actions_addopen(&actions, 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&actions, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    pid_t pid = 0;
    EXPECT_EQ(posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ), 0);
    posix_spawn_file_actions_destroy(&actions);
    int status = 0;
    ::waitpid(pid, &status, 0);
    // The files are read only after waitpid, when the child has finished writing. A -1 matches
    // none of the statuses the tests expect.
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, testing::readText(outPath), testing::readText(errPath)};
  }

  Json ok(std::vector<std::string> arguments) {
    const Outcome run = ctl(arguments);
    EXPECT_EQ(run.status, 0) << run.err << " from " << arguments.at(0);
    EXPECT_TRUE(run.out.ends_with("\n"));
    // The first newline must also be the last character. With empty output both sides would be the
    // largest size_t and compare equal, so the ends_with check before it is what catches that
    // case.
    EXPECT_EQ(run.out.find('\n'), run.out.size() - 1) << "one line";
    return parseJson(run.out);
  }

  TempDir dir;
  std::string root = dir / "library";
};

TEST_F(StowpadctlTest, AddsArchivesRollsOverAndRestores) {
  const Json note = ok({"add-text", "hello https://example.com", "--origin", "quickNote", "--source", "automatic"});
  EXPECT_EQ(*note.find("kind")->stringValue(), "text");
  EXPECT_EQ(*note.find("source")->stringValue(), "automatic");
  EXPECT_EQ(*note.find("origin")->stringValue(), "quickNote");
  // No --date was given, so the note takes the time set by --now.
  EXPECT_EQ(note.find("date")->doubleValue(), Timestamp::parseIso8601("2018-11-05T12:00:00Z")->seconds);
  const std::string noteId = *note.find("id")->stringValue();

  testing::writeText(dir / "photo.png", "png");
  const Json file = ok({"add-file", dir / "photo.png", "--kind", "image", "--category", "image", "--date",
                        "2018-11-04T02:30:00Z"});
  EXPECT_EQ(*file.find("name")->stringValue(), "photo.png");
  // Written with sorted keys, the solidus escaped.
  const Outcome listed = ctl({"add-text", "a/b"});
  EXPECT_NE(listed.out.find("\"a\\/b\""), std::string::npos) << listed.out;
  EXPECT_LT(listed.out.find("\"archived\""), listed.out.find("\"category\""));

  // 2018-11-04T02:30Z is still the 3rd in Sao Paulo: stale on the 5th.
  const Json rolled = ok({"rollover"});
  // A second run finds nothing, because the stale photo is already in a collection. The two notes
  // carry the --now time, which is the morning of the 5th in Sao Paulo, so they are not stale.
  EXPECT_EQ(ok({"rollover"}), parseJson(R"({"collections":[]})"));
  const Json collections = ok({"collections"});
  ASSERT_EQ(collections.arrayValue()->size(), 1u);
  const Json& daily = (*collections.arrayValue())[0];
  EXPECT_EQ(*daily.find("number")->integerValue(), 1);
  EXPECT_EQ(daily.find("isFavorite")->boolValue(), false);
  // The collection carries the date of the photo in it, not the time of the rollover.
  EXPECT_EQ(*daily.find("date")->stringValue(), "2018-11-04T02:30:00Z");
  EXPECT_EQ(*(*daily.find("captures")->arrayValue())[0].stringValue(), *file.find("id")->stringValue());
  const std::string batch = *daily.find("id")->stringValue();
  // Compared this late because the id in the rollover's answer has to be confirmed by the one that
  // `collections` lists.
  EXPECT_EQ(rolled, parseJson(R"({"collections":[")" + batch + R"("]})"));

  // Spaces around the name are dropped, as the "Trip" expected below shows.
  EXPECT_EQ(ok({"rename-collection", batch, "  Trip "}), Json::object());
  EXPECT_EQ(ok({"collection-favorite", batch, "on"}), Json::object());
  const Json renamed = (*ok({"collections"}).arrayValue())[0];
  EXPECT_EQ(*renamed.find("name")->stringValue(), "Trip");
  EXPECT_EQ(renamed.find("isFavorite")->boolValue(), true);

  const Json manual = ok({"archive", noteId, "--name", "Mine"});
  ASSERT_TRUE(manual.find("batch") && manual.find("batch")->isString()) << writeJson(manual, JsonKeyOrder::sorted);
  // Archiving what is already archived is no error: the status is 0 and the batch is null.
  EXPECT_EQ(ok({"archive", noteId}), parseJson(R"({"batch":null})"));  // already archived
  EXPECT_EQ(ok({"restore", *manual.find("batch")->stringValue()}), Json::object());
  EXPECT_EQ(ok({"restore", batch}), Json::object());
  const Library library(root, Library::Opening::existingWithFiles);
  // Covers the photo from the rollover and the note archived by hand, each brought back by
  // restoring its own collection.
  for (const Capture& capture : library.items()) EXPECT_FALSE(capture.archived) << capture.name;
}

TEST_F(StowpadctlTest, FavoritesPlacementAndNamedBoxes) {
  const std::string a = *ok({"add-text", "a"}).find("id")->stringValue();
  const std::string b = *ok({"add-text", "b"}).find("id")->stringValue();
  EXPECT_EQ(ok({"favorite", "on", a, b}), Json::object());
  EXPECT_EQ(ok({"favorite", "off", b}), Json::object());
  EXPECT_EQ(ok({"place", b, "new:Keepers"}), Json::object());
  const Json boxes = ok({"collections"});
  ASSERT_EQ(boxes.arrayValue()->size(), 1u);
  const std::string box = *(*boxes.arrayValue())[0].find("id")->stringValue();
  EXPECT_EQ(ok({"place", a, "box:" + box}), Json::object());

  // Repeats the placement that has just succeeded; even the same box is refused for a material
  // already in one.
  const Outcome refused = ctl({"place", a, "box:" + box});
  EXPECT_EQ(refused.status, 1);
  EXPECT_EQ(refused.err, "stowpadctl: place: alreadyAssigned: the material is archived, trashed or already in a box\n");
  EXPECT_EQ(refused.out, "");
  const Outcome blank = ctl({"place", a, "new:  "});
  EXPECT_EQ(blank.err, refused.err);  // archived: refused before the name is read

  EXPECT_EQ(ok({"named-boxes"}), Json::object());
  const Library library(root, Library::Opening::existingWithFiles);
  EXPECT_TRUE(library.namedBoxes());
  for (const Capture& capture : library.items()) {
    EXPECT_TRUE(capture.storagePath->starts_with("2018-11-05_Keepers_1_")) << *capture.storagePath;
    // b lost its favorite mark before it was placed, yet both materials are expected to be
    // favorites once they are in the box.
    EXPECT_TRUE(capture.isFavorite());
  }
  // A note added to a named-box library is saved the named-box way: into its box folder.
  const std::string c = *ok({"add-text", "c"}).find("id")->stringValue();
  // `library` was loaded before another process added c, so the folder is opened again to see it.
  const Library after(root, Library::Opening::existingWithFiles);
  ASSERT_EQ(after.items().size(), 3u);
  EXPECT_EQ(after.items().back().id.string(), c);
  ASSERT_TRUE(after.items().back().storagePath);
  EXPECT_EQ(after.items().back().storagePath->find("Originals/"), std::string::npos) << *after.items().back().storagePath;
}

TEST_F(StowpadctlTest, SelectRootAndTheLibraryVariable) {
  const std::string data = dir / "data";
  ::setenv("XDG_DATA_HOME", data.c_str(), 1);
  // select-root fails for a folder that is not there, and no command has created this one yet.
  std::filesystem::create_directories(root);
  EXPECT_EQ(ok({"select-root", root}), Json::object());
  EXPECT_EQ(Library::defaultRoot(), root);
  ::setenv("STOWPAD_LIBRARY", (dir / "other").c_str(), 1);
  // Runs without --library, so only the variable and the folder selected earlier can decide. The
  // note turning up in "other" shows that the variable wins.
  const Outcome run = ctl({"add-text", "x"}, false);
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(Library(dir / "other", Library::Opening::existing).items().size(), 1u);
  ::unsetenv("STOWPAD_LIBRARY");
  ::unsetenv("XDG_DATA_HOME");
}

// Wrong command lines end with status 2, failed operations with status 1.
TEST_F(StowpadctlTest, WrongCommandLinesAndFailedOperationsHaveTheirOwnStatus) {
  // Status 2 covers what can be told from the command line alone, such as an id that is no UUID. A
  // well-formed path to a missing file fails only when the operation is tried, hence status 1.
  const struct {
    std::vector<std::string> arguments;
    int status;
  } cases[] = {
      {{}, 2},
      {{"frobnicate"}, 2},
      {{"add-text"}, 2},
      {{"add-file", dir / "README"}, 2},  // no --kind, and no extension to tell it
      {{"add-text", "x", "--source", "robot"}, 2},
      {{"add-text", "x", "--offset", "nan"}, 2},
      {{"restore", "not-a-uuid"}, 2},
      {{"favorite", "maybe", "00000000-0000-4000-8000-000000000000"}, 2},
      {{"place", "00000000-0000-4000-8000-000000000000", "somewhere"}, 2},
      {{"collections", "extra"}, 2},
      {{"add-file", dir / "missing", "--kind", "file"}, 1},
  };
  // The file has to exist, so that its case fails for want of a kind and not because the file is
  // missing.
  testing::writeText(dir / "README", "read me");
  for (const auto& c : cases) {
    std::string shown;
    for (const auto& a : c.arguments) shown += a + " ";
    SCOPED_TRACE(shown);
    const Outcome run = ctl(c.arguments);
    EXPECT_EQ(run.status, c.status);
    EXPECT_EQ(run.out, "");
    EXPECT_FALSE(run.err.empty());
  }
  // The globals are left out so that the bad value is the only one of its option on the command
  // line.
  EXPECT_EQ(ctl({"--tz", "Nowhere/Atlantis", "rollover"}, false).status, 2);
  EXPECT_EQ(ctl({"--now", "yesterday", "rollover"}, false).status, 2);
}

}  // namespace
}  // namespace stowpad
