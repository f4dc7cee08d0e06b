// The box's library: reading as a reader, changing under the writer lock.
#include "box_library.hpp"

#include <gtest/gtest.h>

#include "box_material.hpp"
#include "box_settings.hpp"
#include "support/fault_harness.hpp"
#include "support/temp_dir.hpp"
#include "stowpad/platform/file_system.hpp"

namespace stowpad::box {
namespace {

// The buffer is kept in a local because the view points into it and must stay valid while the
// string is copied.
std::string fileText(const std::string& path) {
  const fs::FileBuffer bytes = fs::readFile(path, 1 << 24);
  return std::string(bytes.view());
}

// Opening a box and reading its items must leave the disk alone, so pointing it at a wrong folder
// creates nothing. The first change creates the library.
TEST(BoxLibrary, AFolderWithoutALibraryShowsEmptyAndTheFirstNoteCreatesIt) {
  testing::TempDir dir;
  const std::string root = dir / "Box";
  BoxLibrary box(root);
  EXPECT_TRUE(box.items().empty());
  EXPECT_FALSE(fs::entryFacts(root)) << "showing never creates the folder";
  const Capture note = box.addNote("Buy milk");
  EXPECT_EQ(note.origin, CaptureOrigin::quickNote);
  EXPECT_EQ(note.source, CaptureSource::manual);
  // A second Library reads what is on disk, so the check does not rely on the box's memory.
  const Library written(root, Library::Opening::existing);
  ASSERT_EQ(written.items().size(), 1u);
  EXPECT_EQ(written.items()[0].id, note.id);
}

// Two boxes on one folder stand for two writers. Each holds its own view, which is out of date as
// soon as the other one saves.
TEST(BoxLibrary, FollowsAnotherWritersSavesAndWritesOnTopOfThem) {
  testing::TempDir dir;
  const std::string root = dir / "Box";
  BoxLibrary box(root);
  const Capture first = box.addNote("one");

  // Another writer adds a material behind the box's back.
  BoxLibrary other(root);
  const Capture second = other.addNote("two");

  // A change through the box re-reads first: nothing of the other is lost.
  box.setFavorite(first.id, true);
  // The box had not seen the second note when it set the favorite. Had it saved its old view, only
  // one item would be left here.
  const Library written(root, Library::Opening::existing);
  ASSERT_EQ(written.items().size(), 2u);
  EXPECT_TRUE(written.items()[0].isFavorite());
  EXPECT_EQ(written.items()[1].id, second.id);

  // True is returned only for news from another writer, so a box does not take its own save for
  // one.
  EXPECT_FALSE(box.refresh()) << "its own save is what it read";
  other.setTrashed({second.id});
  EXPECT_TRUE(box.refresh());
  EXPECT_TRUE(box.items()[1].trashed);
}

// Of four notes, b is trashed and c archived, so a and d remain, in the order they were added.
TEST(BoxLibrary, HomeMaterialsLeaveArchivedAndTrashedOnesOut) {
  testing::TempDir dir;
  BoxLibrary box(dir / "Box");
  const Capture a = box.addNote("a");
  const Capture b = box.addNote("https://example.org/page");
  const Capture c = box.addNote("c");
  const Capture d = box.addNote("d");
  box.setTrashed({b.id});
  ASSERT_TRUE(box.archive(std::set<Uuid>{c.id}));
  const std::vector<BoxMaterial> home = homeMaterials(*box.library(), CaptureDisplayFilter(), {});
  ASSERT_EQ(home.size(), 2u);
  EXPECT_EQ(home[0].id, a.id);
  EXPECT_EQ(home[1].id, d.id);
  EXPECT_EQ(home[0].cardSize, kTextCardSize);
  EXPECT_EQ(home[0].openTarget(), home[0].storedPath);
  // Without a set of ids, archive takes all that is at home, here a and d. The return value tells
  // whether anything was archived, and the trashed b does not make the second call succeed.
  EXPECT_TRUE(box.archive(std::nullopt));
  EXPECT_TRUE(homeMaterials(*box.library(), CaptureDisplayFilter(), {}).empty());
  EXPECT_FALSE(box.archive(std::nullopt)) << "nothing left to archive";
}

// A change that fails at some step must leave both the file's bytes and the box's memory as
// before. If memory kept the favorite, the screen would show a change that was not saved.
TEST(BoxLibrary, AFailedChangeLeavesTheLibraryAsItWas) {
  testing::TempDir dir;
  const std::string root = dir / "Box";
  std::optional<BoxLibrary> box;
  std::string before;
  Uuid id;
  const std::size_t fired = testing::forEveryFault(
      [&] {
        // Each round starts from a new folder and a new box, so nothing from an earlier failed
        // round carries over. The id and the file's text are kept in outer variables for the other
        // two callbacks.
        std::filesystem::remove_all(root);
        box.emplace(root);
        id = box->addNote("kept").id;
        before = fileText(box->libraryFile());
      },
      [&] { box->setFavorite(id, true); },
      [&](std::size_t n, bool failed) {
        // In a round without a failure the favorite was really set, so comparing with the old text
        // would be wrong.
        if (!failed) return;
        EXPECT_EQ(fileText(box->libraryFile()), before) << "step " << n;
        EXPECT_FALSE(box->items()[0].isFavorite()) << "step " << n;
      });
  // Without this the test would pass even if no fault had been triggered and nothing had been
  // checked.
  EXPECT_GT(fired, 0u);
}

// Both XDG variables point into the temporary folder, so the user's own settings are neither read
// nor written. Placements are stored per library path, while preferences are shared.
TEST(BoxSettings, RemembersPlacementPerLibraryAndBoundsTheSensitivity) {
  testing::TempDir dir;
  ::setenv("XDG_STATE_HOME", dir.path().c_str(), 1);
  ::setenv("XDG_CONFIG_HOME", (dir / "config").c_str(), 1);
  EXPECT_EQ(BoxSettings::readPreferences(), BoxPreferences{});
  EXPECT_EQ(BoxSettings::readPlacement("/a"), BoxPlacement{});
  BoxSettings::writePlacement("/a", {BoxSize::large, 10, 20});
  EXPECT_EQ(BoxSettings::readPlacement("/a"), (BoxPlacement{BoxSize::large, 10, 20}));
  EXPECT_EQ(BoxSettings::readPlacement("/b"), BoxPlacement{});
  // An earlier box's preferences are read until box.json is written.
  testing::writeFile(dir / "stowpad/box/settings.json", R"({"motionSensitivity":1.2,"reduceMotion":true})");
  EXPECT_EQ(BoxSettings::readPreferences(), (BoxPreferences{1.2, true}));
  // The sensitivity of 9 is cut to 1.5. From this write on box.json is read, and the values in
  // settings.json no longer count.
  BoxSettings::writePreferences({9, true, true, false, true, BoxSize::small});
  EXPECT_EQ(BoxSettings::preferencesFile(), dir / "config/stowpad/box.json");
  EXPECT_EQ(BoxSettings::readPreferences(), (BoxPreferences{1.5, true, true, false, true, BoxSize::small}));
  // The second argument is only a fallback size: it applies to /new, while /a keeps the large size
  // saved for it.
  EXPECT_EQ(BoxSettings::readPlacement("/new", BoxSize::small).size, BoxSize::small) << "no placement of its own";
  EXPECT_EQ(BoxSettings::readPlacement("/a", BoxSize::small).size, BoxSize::large);
  testing::writeFile(BoxSettings::preferencesFile(), "{not json");
  // A box.json that cannot be parsed gives the defaults. The older settings.json is still in place
  // but is not used instead.
  EXPECT_EQ(BoxSettings::readPreferences(), BoxPreferences{});
  EXPECT_EQ(BoxSettings::folder(), dir.path() + "/stowpad/box");
  ::unsetenv("XDG_STATE_HOME");
  ::unsetenv("XDG_CONFIG_HOME");
}

// The library path holds the characters that need escaping in an Exec line: quotes, a dollar sign,
// a percent sign and a backslash.
TEST(BoxSettings, WritesAndRemovesTheAutostartEntryWithItsWordsQuoted) {
  testing::TempDir dir;
  ::setenv("XDG_CONFIG_HOME", dir.path().c_str(), 1);
  EXPECT_EQ(BoxSettings::autostartFile(), dir / "autostart/stowpad-box.desktop");
  BoxSettings::removeAutostart();  // none yet: nothing to do
  BoxSettings::writeAutostart("/opt/stowpad/bin/stowpad-box", "/home/u/My \"Box\" $5 100% a\\b");
  const std::string entry = fileText(BoxSettings::autostartFile());
  // Escaping happens twice. Quoting puts a backslash before a quote, dollar or backslash, and the
  // desktop file's string rules then double every backslash. In the file a quote has two before
  // it, and the single backslash in a\b becomes four. The percent sign is doubled instead, since a
  // single one starts a field code.
  EXPECT_NE(entry.find("Exec=\"/opt/stowpad/bin/stowpad-box\" --library \"/home/u/My \\\\\"Box\\\\\" \\\\$5 100%% "
                       "a\\\\\\\\b\"\n"),
            std::string::npos)
      << entry;
  // Searching backwards from position 0 can match only at the very start, so this tests for a
  // prefix.
  EXPECT_EQ(entry.rfind("[Desktop Entry]\n", 0), 0u);
  BoxSettings::removeAutostart();
  EXPECT_FALSE(fs::entryFacts(BoxSettings::autostartFile()));
  ::unsetenv("XDG_CONFIG_HOME");
}

}  // namespace
}  // namespace stowpad::box
