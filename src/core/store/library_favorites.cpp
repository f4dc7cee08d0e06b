// Favorites: marking materials and placing a favorite into a box.
#include <algorithm>

#include "core/store/library_internals.hpp"
#include "core/store/writing/library_change.hpp"
#include "stowpad/store/library.hpp"

namespace stowpad {

// Ids that match no record are passed over without an error, whereas favoriteMaterial throws for
// an unknown id.
void Library::setFavorite(bool flag, const std::set<Uuid>& ids) {
  changeAndSave([&](LibraryChange& change) {
    for (std::size_t i = 0; i < items_.size(); ++i) {
      if (ids.contains(items_[i].id)) change.record(i).favorite = flag;
    }
  });
}

void Library::favoriteMaterial(const Uuid& id, const FavoriteDestination& destination) {
  favoriteMaterial(id, destination, Timestamp::now(), Calendar::current());
}

// Finds the record first, then places and marks it within one changeAndSave, so both reach the
// library in the same save. `now` and `calendar` matter only for a new box.
void Library::favoriteMaterial(const Uuid& id, const FavoriteDestination& destination, Timestamp now,
                               const Calendar& calendar) {
  const auto found = std::find_if(items_.begin(), items_.end(), [&](const Capture& c) { return c.id == id; });
  if (found == items_.end()) throw favoritePlacementError(FavoritePlacementError::missingMaterial);
  const auto position = static_cast<std::size_t>(found - items_.begin());
  // An unset favorite does not equal true, so such a record goes on to be marked; one already
  // marked returns here without a save.
  if (destination.kind() == FavoriteDestination::Kind::currentLocation && items_[position].favorite == true) return;

  changeAndSave([&](LibraryChange& change) {
    switch (destination.kind()) {
      case FavoriteDestination::Kind::currentLocation:
        break;
      case FavoriteDestination::Kind::existingBox: {
        // Tested before change.record is asked for, so a refusal leaves the record's fields
        // untouched.
        if (!items_[position].canChooseFavoriteBox()) throw favoritePlacementError(FavoritePlacementError::alreadyAssigned);
        const std::vector<CaptureCollection> boxes = collections();
        const auto box = std::find_if(boxes.begin(), boxes.end(),
                                      [&](const CaptureCollection& c) { return c.id == destination.box(); });
        // The test for an empty box also guards the front() call below, which needs at least one
        // capture.
        if (box == boxes.end() || box->captures.empty()) throw favoritePlacementError(FavoritePlacementError::missingBox);
        Capture& capture = change.record(position);
        capture.archived = true;
        capture.batch = box->id;
        capture.collectionDate = box->date;
        capture.collectionName = box->name;
        capture.collectionKind = box->captures.front().collectionKind;
        capture.collectionNumber = box->number;
        // For a box that is not a favorite the field is left unset rather than set to false.
        if (box->isFavorite) capture.collectionFavorite = true;
        else capture.collectionFavorite.reset();
        break;
      }
      case FavoriteDestination::Kind::newBox: {
        if (!items_[position].canChooseFavoriteBox()) throw favoritePlacementError(FavoritePlacementError::alreadyAssigned);
        const std::optional<std::string> name = library_names::normalizedCollectionName(destination.name());
        if (!name) throw favoritePlacementError(FavoritePlacementError::missingName);
        // A false result throws out of the lambda, so the favorite mark below is never reached
        // without a placement.
        if (!archiveRecords(change, std::vector<Uuid>{id}, now, calendar, "manual", name)) {
          throw favoritePlacementError(FavoritePlacementError::alreadyAssigned);
        }
        break;
      }
    }
    // Shared by all three destinations; for currentLocation it is the only change made.
    change.record(position).favorite = true;
  });
}

}  // namespace stowpad
