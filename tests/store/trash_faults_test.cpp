// Every file step of trash, deletion and export made to fail in turn: the library,
// its files and the destination are then as they were, or as the operation promises.
#include <gtest/gtest.h>

#include "store_test_support.hpp"
#include "stowpad/platform/error.hpp"
#include "support/fault_harness.hpp"
#include "trash_test_support.hpp"

namespace stowpad {
namespace {

using testing::listNames;
using testing::MaterialLibrary;

// A fresh library per round: three materials, one sharing another's file, and a
// recording twin, so that every kind of move is reached.
struct Round {
  Round() {
    a = m.add("Capture-a.mov", "A", "mov");
    b = m.add("b", "B");
    shared = m.addSharing(b, "shares b");
    c = m.add("c", "C");
    testing::writeText(m.root + "/Recordings/Capture-a.mov", "A");
    contents = testing::storedContents(m.library);
    items = m.library.items();
  }
  MaterialLibrary m;
  Capture a, b, shared, c;
  std::map<Uuid, std::string> contents;
  std::vector<Capture> items;
};

TEST(TrashFaultsTest, SystemTrashIsAllOrNothing) {
  std::unique_ptr<Round> round;
  const std::size_t fired = testing::forEveryFault(
      [&] { round = std::make_unique<Round>(); },
      [&] { round->m.library.moveToSystemTrash({round->a.id, round->b.id}, round->m.trash()); },
      [&](std::size_t n, bool failed) {
        SCOPED_TRACE("fault " + std::to_string(n));
        Round& r = *round;
        EXPECT_TRUE(r.m.rootEntries("Stowpad-").empty());
        if (failed) {
          EXPECT_EQ(r.m.library.items(), r.items);
          testing::expectIntact(r.m.root, r.contents);
          EXPECT_EQ(testing::readText(r.m.root + "/Recordings/Capture-a.mov"), "A");
          EXPECT_TRUE(r.m.trashed().empty());
          return;
        }
        EXPECT_EQ(r.m.library.items(), (std::vector<Capture>{r.shared, r.c}));
        const std::string folder = r.m.trashed().at(0);
        EXPECT_EQ(listNames(folder), (std::vector<std::string>{r.a.file, "materials.json", "recording-" + r.a.file}));
      });
  EXPECT_GT(fired, 4u);
}

TEST(TrashFaultsTest, DeletionRollsBackOrKeepsWhatItMovedRecoverable) {
  std::unique_ptr<Round> round;
  const std::size_t fired = testing::forEveryFault(
      [&] { round = std::make_unique<Round>(); },
      [&] { round->m.library.deletePermanently({round->a.id, round->c.id}); },
      [&](std::size_t n, bool failed) {
        SCOPED_TRACE("fault " + std::to_string(n));
        Round& r = *round;
        const Library onDisk(r.m.root, Library::Opening::existing);
        if (failed && onDisk.items() == r.items) {
          EXPECT_EQ(r.m.library.items(), r.items);
          testing::expectIntact(r.m.root, r.contents);
          EXPECT_TRUE(r.m.rootEntries(".Deleting-").empty());
          return;
        }
        // Deleted, or deleted with only the final clean-up failing.
        EXPECT_EQ(onDisk.items(), (std::vector<Capture>{r.b, r.shared}));
        EXPECT_EQ(r.m.library.items(), onDisk.items());
        std::map<Uuid, std::string> kept = {{r.b.id, "B"}, {r.shared.id, "B"}};
        testing::expectIntact(r.m.root, kept);
        EXPECT_EQ(r.m.rootEntries(".Deleting-").empty(), !failed);
      });
  EXPECT_GT(fired, 3u);
}

TEST(TrashFaultsTest, ExportLeavesTheLibraryAloneAndWholeCopiesOnly) {
  std::unique_ptr<Round> round;
  std::string out;
  const std::size_t fired = testing::forEveryFault(
      [&] {
        round = std::make_unique<Round>();
        out = round->m.dir / "out";
        std::filesystem::create_directories(out);
      },
      [&] { round->m.library.exportMaterials({round->a.id, round->b.id, round->c.id}, out); },
      [&](std::size_t n, bool failed) {
        SCOPED_TRACE("fault " + std::to_string(n));
        Round& r = *round;
        testing::expectIntact(r.m.root, r.contents);
        const std::vector<std::string> all = {"Capture-a.mov", "b.bin", "c.bin"};
        // A copy in the making stays hidden; a failed removal of its folder may leave
        // it, for the next export to sweep.
        std::vector<std::string> names = listNames(out);
        std::erase_if(names, [](const std::string& name) { return name.starts_with(library_layout::kExportFolderPrefix); });
        EXPECT_TRUE(std::equal(names.begin(), names.end(), all.begin())) << "a prefix of the copies";
        if (!failed) {
          EXPECT_EQ(names, all);
        }
        const std::map<std::string, std::string> expected = {{"Capture-a.mov", "A"}, {"b.bin", "B"}, {"c.bin", "C"}};
        for (const std::string& name : names) EXPECT_EQ(testing::readText(out + "/" + name), expected.at(name));
      });
  EXPECT_GT(fired, 2u);
}

}  // namespace
}  // namespace stowpad
