// What a live widget shows when: the schedule of a timeline's dates, the files
// of an instance, and the watch that tells it about changed files.
#include <gtest/gtest.h>
#include <poll.h>

#include <cmath>
#include <filesystem>

#include "stowpad/platform/error.hpp"
#include "support/temp_dir.hpp"
#include "widget/widget_host/file_watch.hpp"
#include "widget/widget_host/instance_files.hpp"
#include "widget/widget_host/show_options.hpp"
#include "widget/widget_host/show_schedule.hpp"

namespace stowpad::host {
namespace {

using stowpad::testing::ScopedEnv;
using stowpad::testing::TempDir;
using stowpad::testing::writeFile;

TEST(ShowScheduleTest, ShowsTheLatestEntryWhoseDateHasComeAndWakesAtTheNextDate) {
  // One timeline and one moment, with the step expected from them: the entry to show, whether a
  // reload is due, and the next date to wake at, or none.
  struct Case {
    const char* name;
    std::vector<double> entries;
    double reload;
    double now;
    std::size_t entry;
    bool reloadDue;
    std::optional<double> next;
  };
  // NaN compares false with every date, so an entry or reload dated this way never comes due.
  const double never = NAN;
  const Case cases[] = {
      {"one entry: wake at the reload date", {100}, 1000, 100, 0, false, 1000},
      {"before the arrival", {100, 130}, 1000, 110, 0, false, 130},
      {"at the arrival's date", {100, 130}, 1000, 130, 1, false, 1000},
      {"after the arrival", {100, 130}, 1000, 500, 1, false, 1000},
      {"every date ahead: the first entry", {100, 130}, 1000, 50, 0, false, 100},
      {"reload date come", {100, 130}, 1000, 1000, 1, true, std::nullopt},
      {"no reload date", {100}, never, 200, 0, false, std::nullopt},
      {"no entries", {}, 1000, 10, 0, false, 1000},
      {"an entry without a date never comes", {100, never, 300}, 1000, 200, 0, false, 300},
  };
  for (const Case& c : cases) {
    const ShowSchedule schedule{c.entries, c.reload};
    // For entries 100 and 130 with a reload at 1000, now = 110 shows entry 0 and wakes at 130, the
    // nearest date ahead. At 1000 the reload is due and there is no further wake-up. An empty list
    // also gives entry 0, so that index alone does not prove there is an entry.
    const ShowSchedule::Step step = schedule.at(c.now);
    EXPECT_EQ(step.entry, c.entry) << c.name;
    EXPECT_EQ(step.reloadDue, c.reloadDue) << c.name;
    EXPECT_EQ(step.nextChange, c.next) << c.name;
  }
}

TEST(ShowScheduleTest, TimersFireAtOrAfterTheDate) {
  EXPECT_EQ(millisecondsUntil(101.5, 100), 1500u);
  EXPECT_EQ(millisecondsUntil(100.0004, 100), 1u);  // rounded up, never early
  EXPECT_EQ(millisecondsUntil(99, 100), 0u);
  EXPECT_EQ(millisecondsUntil(NAN, 100), 0u);
  // The optional third argument caps the wait, so a date very far ahead gives 5000 here instead of
  // a huge number of milliseconds. The timer then fires before the date.
  EXPECT_EQ(millisecondsUntil(1e12, 0, 5000), 5000u);
}

TEST(InstanceFilesTest, PathsFollowTheXdgFoldersAndIgnoreRelativeOnes) {
  TempDir temp;
  const ScopedEnv home("HOME", temp.path().c_str());
  {
    const ScopedEnv config("XDG_CONFIG_HOME", (temp / "cfg").c_str());
    const ScopedEnv state("XDG_STATE_HOME", (temp / "st").c_str());
    EXPECT_EQ(configurationPath("desk"), temp / "cfg/stowpad/widgets/desk.json");
    EXPECT_EQ(statePath("desk"), temp / "st/stowpad/widgets/desk.json");
  }
  // A relative folder and an empty one both count as unset.
  const ScopedEnv config("XDG_CONFIG_HOME", "relative/cfg");
  const ScopedEnv state("XDG_STATE_HOME", "");
  // Without a usable XDG folder: below the home folder (the password entry's,
  // which for these tests may differ from HOME).
  EXPECT_TRUE(configurationPath("desk").ends_with("/.config/stowpad/widgets/desk.json")) << configurationPath("desk");
  EXPECT_TRUE(statePath("desk").ends_with("/.local/state/stowpad/widgets/desk.json")) << statePath("desk");
}

TEST(InstanceFilesTest, InstanceNamesAreSafeFileNames) {
  for (const char* good : {"default", "desk-2", "a.b_c", "X"}) EXPECT_TRUE(isValidInstanceName(good)) << good;
  // Refused are the empty name, a leading dot, a slash, a space, a non-ASCII letter and a name of
  // 65 characters. The name becomes part of a file path, so "../x" could otherwise lead out of the
  // widgets folder.
  for (const std::string& bad : {std::string(), std::string(".hidden"), std::string("a/b"), std::string(".."),
                                 std::string("sp ace"), std::string("é"), std::string(65, 'a')}) {
    EXPECT_FALSE(isValidInstanceName(bad)) << bad;
  }
  EXPECT_THROW(parseShowOptions({"--instance", "../x"}, 0), UsageError);
  EXPECT_THROW(parseShowOptions({"--family", "huge"}, 0), UsageError);
  EXPECT_THROW(parseShowOptions({"--config"}, 0), UsageError);
  const ShowOptions options =
      parseShowOptions({"--family", "large", "--instance", "b", "--reduce-motion", "--trace", "--autostart"}, 0);
  EXPECT_EQ(options.family, STOWPAD_WIDGET_FAMILY_LARGE);
  EXPECT_EQ(options.instance, "b");
  EXPECT_TRUE(options.reduceMotion && options.trace && options.autostart);
}

TEST(InstanceFilesTest, ConfigurationRoundTripsAndMissingFileMeansDefaults) {
  TempDir temp;
  const std::string path = temp / "widgets/desk.json";
  // No file is not an error: the fields stay unset.
  EXPECT_FALSE(readInstanceConfiguration(path).scope);
  InstanceConfiguration saved;
  saved.scope = "all";
  saved.source = "clipboard";
  saved.type = "image";
  saved.favoritesOnly = true;
  writeInstanceConfiguration(path, saved);
  // The exact text pins the order of the members and the final newline, not just the values.
  EXPECT_EQ(stowpad::testing::readFile(path),
            "{\"scope\":\"all\",\"source\":\"clipboard\",\"type\":\"image\",\"favoritesOnly\":true}\n");
  const InstanceConfiguration read = readInstanceConfiguration(path);
  EXPECT_EQ(read.scope, "all");
  EXPECT_EQ(read.source, "clipboard");
  EXPECT_EQ(read.type, "image");
  EXPECT_EQ(read.favoritesOnly, true);

  writeFile(path, "not json");
  EXPECT_FALSE(readInstanceConfiguration(path).scope);
  // Text that is not JSON means defaults, but a path that cannot be read as a file is an error. A
  // directory in its place fails for every user, whereas file permissions would not stop root.
  std::filesystem::remove(path);
  std::filesystem::create_directory(path);
  EXPECT_THROW(readInstanceConfiguration(path), Error);
}

TEST(InstanceFilesTest, StateRoundTripsAndBadFilesRememberNothing) {
  TempDir temp;
  const std::string path = temp / "state/desk.json";
  EXPECT_EQ(readInstanceState(path), InstanceState{});
  // The negative coordinate checks that positions below zero survive the round trip.
  const InstanceState state{120, -40, STOWPAD_WIDGET_FAMILY_SMALL, true};
  writeInstanceState(path, state);
  EXPECT_EQ(readInstanceState(path), state);

  struct Case {
    const char* text;
    InstanceState expected;
  };
  // Bad members are dropped one by one, except that x and y stand or fall together: a missing,
  // fractional or too large coordinate discards both. An unknown family leaves the position alone,
  // and a "removed" that is no boolean counts as false.
  const Case cases[] = {
      {"[1,2]", {}},
      {"{\"x\":1}", {}},  // half a position is none
      {"{\"x\":1.5,\"y\":2}", {}},
      {"{\"x\":1,\"y\":2,\"family\":\"huge\"}", {1, 2, std::nullopt, false}},
      {"{\"removed\":\"yes\",\"family\":\"large\"}", {std::nullopt, std::nullopt, STOWPAD_WIDGET_FAMILY_LARGE, false}},
      {"{\"x\":99999999999,\"y\":0}", {}},
  };
  for (const Case& c : cases) {
    writeFile(path, c.text);
    EXPECT_EQ(readInstanceState(path), c.expected) << c.text;
  }
}

// Whether the watch reports a change within `milliseconds`.
bool changeWithin(FileWatch& watch, int milliseconds) {
  pollfd ready{watch.descriptor(), POLLIN, 0};
  // Polls in slices of 20 ms, so 100 allows five rounds. A wake-up alone is not enough: an event
  // for another file in the folder can make the descriptor readable while takeChanges() reports
  // nothing, and the loop goes on.
  for (int waited = 0; waited < milliseconds; waited += 20) {
    if (::poll(&ready, 1, 20) > 0 && watch.takeChanges()) return true;
  }
  return false;
}

TEST(FileWatchTest, ReportsWritesReplacementsAndRemovalsOfWatchedFilesOnly) {
  TempDir temp;
  const std::string file = temp / "shared/snapshot.json";
  writeFile(file, "1");
  FileWatch watch({file});
  // The file was written before the watch began, so that write must not be reported.
  EXPECT_FALSE(changeWithin(watch, 100)) << "nothing happened yet";

  writeFile(temp / "shared/picture.png", "unrelated");
  EXPECT_FALSE(changeWithin(watch, 200)) << "another file in the folder";

  writeFile(temp / "shared/.snapshot.tmp", "2");
  // The rename puts a different file under the watched name, so a watch tied to the old file
  // itself would miss what follows.
  std::filesystem::rename(temp / "shared/.snapshot.tmp", file);
  EXPECT_TRUE(changeWithin(watch, 2000)) << "atomic replacement";

  // Also proves that the watch outlived the replacement above.
  writeFile(file, "3");
  EXPECT_TRUE(changeWithin(watch, 2000)) << "written in place";

  std::filesystem::remove(file);
  EXPECT_TRUE(changeWithin(watch, 2000)) << "removed";
}

TEST(FileWatchTest, WaitsForMissingFoldersAndFollowsFoldersThatComeBack) {
  TempDir temp;
  const std::string file = temp / "group/MediumBox/snapshot.json";
  const std::string configuration = temp / "config/desk.json";
  // Neither folder exists yet, so the watch has to start from a folder further up and move closer
  // as the path appears.
  FileWatch watch({file, configuration});
  std::filesystem::create_directories(temp / "group");
  // The result is ignored, but the call takes pending events so that they are less likely to be
  // mistaken for the write below.
  changeWithin(watch, 200);  // may or may not count: the way to the file grew
  writeFile(file, "1");
  EXPECT_TRUE(changeWithin(watch, 2000)) << "file in a folder made after the watch";

  writeFile(configuration, "{}");
  EXPECT_TRUE(changeWithin(watch, 2000)) << "second file";

  std::filesystem::remove_all(temp / "group");
  EXPECT_TRUE(changeWithin(watch, 2000)) << "folder removed";
  writeFile(file, "2");
  EXPECT_TRUE(changeWithin(watch, 2000)) << "folder made again";
  // The write before this one could have been noticed through the new folder alone; this one shows
  // that the file inside it is watched again.
  writeFile(file, "3");
  EXPECT_TRUE(changeWithin(watch, 2000)) << "and written again";
}

}  // namespace
}  // namespace stowpad::host
