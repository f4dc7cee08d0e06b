/*
 * Exercises marking captures as favorites and placing them in boxes, through setFavorite and
 * favoriteMaterial. Every test starts from a saved library of two loose notes and one note
 * archived in a box named "Trip". Records are prepared or damaged directly through
 * testing::records, then the call under test runs, and its effect is read back from items(), from
 * a second Library opened on the same folder, or from the stored contents. Refused placements and
 * failed saves are both held to the same rule: the items stay as they were.
 */
#include <gtest/gtest.h>

#include "store_test_support.hpp"
#include "support/fault_harness.hpp"
#include "stowpad/platform/error.hpp"
#include "stowpad/store/library.hpp"
#include "support/library_records.hpp"

namespace stowpad {
namespace {

using testing::at;
using testing::TempDir;

// The tests address notes by position: 0 is "home", 1 is "other" and 2 is "archived". Adding a
// text in front of these or reordering them breaks the index-based checks.
class FavoritesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* text : {"home", "other", "archived"}) {
      library.addText(text, std::nullopt, std::nullopt, CaptureSource::manual, std::nullopt,
                      at("2024-05-05T10:00:00Z"));
    }
    // Noon UTC on 5 May is the date the placement tests compare against, and this is the first box
    // of that day, so it gets number 1.
    box = *library.archive(std::vector<Uuid>{library.items()[2].id}, at("2024-05-05T12:00:00Z"), utc, "daily",
                           std::string("Trip"));
    library.save();
  }

  // The position is looked up again on each call, so no reference is kept across a library change
  // that could move the records.
  Capture& home() { return testing::records(library)[0]; }
  Capture& archived() { return testing::records(library)[2]; }

  // The items are copied first, since items() afterwards would only show the library's present
  // state. A missing exception is reported with ADD_FAILURE, which lets the comparison at the end
  // still run. An exception of another type leaves the helper and fails the test.
  void expectPlacementError(const Uuid& id, const FavoriteDestination& destination, FavoritePlacementError expected) {
    const auto before = library.items();
    try {
      library.favoriteMaterial(id, destination, at("2024-05-06T10:00:00Z"), utc);
      ADD_FAILURE() << "no error";
    } catch (const Error& error) {
      EXPECT_EQ(error.domain(), ErrorDomain::favoritePlacement);
      EXPECT_EQ(error.code(), static_cast<std::int64_t>(expected));
      EXPECT_EQ(error.description(), caseName(expected));
    }
    EXPECT_EQ(library.items(), before);
  }

  // Must stay above the library, whose path is built from it: members are constructed in the order
  // they are declared.
  TempDir dir;
  Library library{dir / "library"};
  Calendar utc = Calendar::utc();
  Uuid box;
};

TEST_F(FavoritesTest, SetFavoriteMarksAndUnmarksAndSaves) {
  // The random id matches no record. It must neither throw nor keep the two known ids from being
  // marked.
  library.setFavorite(true, {home().id, archived().id, Uuid::random()});
  EXPECT_EQ(home().favorite, true);
  EXPECT_EQ(archived().favorite, true);
  // Checks for an empty optional, not for a stored false: a record the call did not name stays
  // unset.
  EXPECT_FALSE(library.items()[1].favorite);
  library.setFavorite(false, {home().id});
  // No save() is called in this test, so what the second library reads shows that setFavorite
  // saved by itself.
  const Library reopened(library.root(), Library::Opening::existing);
  EXPECT_EQ(reopened.items()[0].favorite, false);  // stored as false once set
  EXPECT_EQ(reopened.items()[2].favorite, true);
}

TEST_F(FavoritesTest, PlacementErrorsChangeNothing) {
  expectPlacementError(Uuid::random(), FavoriteDestination::currentLocation(), FavoritePlacementError::missingMaterial);
  // The note is already in this very box, and asking for the same box again is still refused.
  expectPlacementError(archived().id, FavoriteDestination::existingBox(box), FavoritePlacementError::alreadyAssigned);
  expectPlacementError(archived().id, FavoriteDestination::newBox("x"), FavoritePlacementError::alreadyAssigned);
  expectPlacementError(home().id, FavoriteDestination::existingBox(Uuid::random()), FavoritePlacementError::missingBox);
  expectPlacementError(home().id, FavoriteDestination::newBox(" \n "), FavoritePlacementError::missingName);
  // Set in memory only. A trashed note that is in no box is refused with the same error as a boxed
  // one.
  testing::records(library)[1].trashed = true;
  expectPlacementError(library.items()[1].id, FavoriteDestination::newBox("x"), FavoritePlacementError::alreadyAssigned);
  // A box whose only member is trashed has no visible members.
  archived().trashed = true;
  expectPlacementError(home().id, FavoriteDestination::existingBox(box), FavoritePlacementError::missingBox);
}

TEST_F(FavoritesTest, CurrentLocationOnAFavoriteSavesNothing) {
  library.favoriteMaterial(home().id, FavoriteDestination::currentLocation());
  EXPECT_EQ(home().favorite, true);
  EXPECT_FALSE(home().archived);
  // Already a favorite: even a save that would fail is not attempted.
  testing::FaultPlan plan(1);
  EXPECT_NO_THROW(library.favoriteMaterial(home().id, FavoriteDestination::currentLocation()));
  // The absence of an exception alone would not prove the point; a count of zero shows that no
  // step the plan counts was reached.
  EXPECT_EQ(plan.steps(), 0u);
}

TEST_F(FavoritesTest, ExistingBoxTakesTheBoxsFields) {
  // The first round puts "home" into the box, so the second needs the other loose note: a note
  // already in a box would be refused.
  for (const bool favoriteBox : {false, true}) {
    SCOPED_TRACE(favoriteBox);
    library.setCollectionFavorite(favoriteBox, box);
    Capture& target = favoriteBox ? testing::records(library)[1] : home();
    // Copied before the call, because target refers into the records the call is about to change.
    const Uuid id = target.id;
    library.favoriteMaterial(id, FavoriteDestination::existingBox(box), at("2024-05-06T10:00:00Z"), utc);
    const Capture& placed = *std::find_if(library.items().begin(), library.items().end(),
                                          [&](const Capture& c) { return c.id == id; });
    EXPECT_TRUE(placed.archived);
    EXPECT_EQ(placed.batch, box);
    // The box's own date wins over 6 May, the time passed to the call.
    EXPECT_EQ(placed.collectionDate, at("2024-05-05T12:00:00Z"));
    EXPECT_EQ(placed.collectionName, "Trip");
    EXPECT_EQ(placed.collectionKind, "daily");
    EXPECT_EQ(placed.collectionNumber, 1);
    EXPECT_EQ(placed.favorite, true);
    // In the first round the flag is expected to be unset rather than false, although
    // setCollectionFavorite was called with false.
    EXPECT_EQ(placed.collectionFavorite, favoriteBox ? std::optional<bool>(true) : std::nullopt);
  }
  EXPECT_EQ(Library(library.root(), Library::Opening::existing).items(), library.items());
}

TEST_F(FavoritesTest, NewBoxArchivesTheMaterialAlone) {
  // The time is eight hours after "Trip" on the same UTC day, and the spaces around the name are
  // expected to be trimmed.
  library.favoriteMaterial(home().id, FavoriteDestination::newBox("  Keepers "), at("2024-05-05T20:00:00Z"), utc);
  EXPECT_TRUE(home().archived);
  EXPECT_EQ(home().collectionKind, "manual");
  EXPECT_EQ(home().collectionName, "Keepers");
  EXPECT_EQ(home().collectionNumber, 2);  // the day already has the box "Trip"
  EXPECT_EQ(home().favorite, true);
  EXPECT_FALSE(library.items()[1].archived);
}

TEST_F(FavoritesTest, EveryFailedSaveOfAPlacementPutsItemsBack) {
  const std::vector<FavoriteDestination> destinations = {
      FavoriteDestination::currentLocation(), FavoriteDestination::existingBox(box),
      FavoriteDestination::newBox("Keepers")};
  // Both passes share the fixture's library, so the flat layout has to come first; the named-box
  // layout is switched on for the second. With three destinations each, that makes six fault
  // sweeps.
  for (const bool namedBoxes : {false, true}) {
    if (namedBoxes) library.enableNamedBoxes();
    for (const FavoriteDestination& destination : destinations) {
      SCOPED_TRACE(static_cast<int>(destination.kind()));
      std::vector<Capture> before;
      std::map<Uuid, std::string> contents;
      testing::forEveryFault(
          [&] {
            // Back home and not a favorite, for every round.
            library.reload();
            Capture& material = testing::records(library)[0];
            Capture reset = material;
            reset.archived = false;
            reset.batch.reset();
            reset.collectionKind.reset();
            reset.collectionDate.reset();
            reset.collectionName.reset();
            reset.collectionNumber.reset();
            reset.collectionFavorite.reset();
            reset.favorite.reset();
            material = reset;
            // Saved before the snapshots are taken, so that memory and disk agree on the state a
            // failed placement must return to.
            library.save();
            before = library.items();
            contents = testing::storedContents(library);
          },
          [&] { library.favoriteMaterial(before[0].id, destination, at("2024-05-06T10:00:00Z"), utc); },
          [&](std::size_t n, bool failed) {
            SCOPED_TRACE("failing step " + std::to_string(n));
            // A failed round compares the whole list, so a change to a neighbouring record shows
            // up too.
            if (failed) EXPECT_EQ(library.items(), before);
            else EXPECT_EQ(library.items()[0].favorite, true);
            testing::expectIntact(library.root(), contents);
          });
    }
  }
}

}  // namespace
}  // namespace stowpad
