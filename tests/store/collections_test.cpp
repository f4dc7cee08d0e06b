/*
 * Checks how archived records are grouped into collections and how archiving, rollover, restoring,
 * renaming and marking as favorite change them. The grouping and name rules are tested on plain
 * values, while the fixture tests put records straight into a library in a temporary directory and
 * then call its operations. Collection data is stored on the member records, so most checks read
 * those fields after a call. A record is at home, then archived under a batch id, and may be
 * restored to home later. Saving is checked by opening a second library on the same root, and
 * failed saves by injecting faults into file operations.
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

// Builds a record in memory without writing a file. The random file name keeps two records made
// from the same date distinct.
Capture material(const char* date, std::string name = "m") {
  return Capture(name, "text", Uuid::random().string() + ".txt", name, at(date), std::nullopt, std::nullopt,
                 CaptureSource::manual, std::nullopt, std::nullopt);
}

// Both fields are needed to make a record part of a collection: an archived record without a batch
// forms none, as the first test below shows.
Capture member(const Uuid& batch, const char* date) {
  Capture capture = material(date);
  capture.archived = true;
  capture.batch = batch;
  return capture;
}

// The parse result is dereferenced unchecked, so the text must be a valid UUID.
Uuid uuid(const char* text) { return *Uuid::parse(text); }

// The fixture gives a test its own empty library. UTC is the default calendar, so day boundaries
// do not depend on the time zone of the machine.
class CollectionsTest : public ::testing::Test {
 protected:
  TempDir dir;
  Library library{dir / "library"};
  Calendar utc = Calendar::utc();

  // Adds records at home in the order given, so the date at position i becomes items()[i] in a
  // fresh library. The records go in behind the library's own operations and nothing is saved
  // here.
  std::vector<Uuid> add(std::initializer_list<const char*> dates) {
    std::vector<Uuid> ids;
    for (const char* date : dates) {
      testing::records(library).push_back(material(date));
      ids.push_back(library.items().back().id);
    }
    return ids;
  }
};

// One batch gets four records that disagree, which shows the rule for each derived field. The
// trashed member still counts for the date but is left out of the captures.
TEST(CollectionsFromTest, DerivesDateNameNumberAndVisibleMembers) {
  const Uuid batch = uuid("00000000-0000-4000-8000-000000000001");
  std::vector<Capture> records;
  records.push_back(material("2024-05-01T10:00:00Z"));  // at home: no collection
  Capture trashedEarliest = member(batch, "2024-05-01T08:00:00Z");
  trashedEarliest.trashed = true;
  // This is the value that wins as the collection's date: 1 May 09:00 is earlier than the 3 May of
  // a. The member's own date of 08:00 is not used, because a collectionDate is set.
  trashedEarliest.collectionDate = at("2024-05-01T09:00:00Z");
  records.push_back(trashedEarliest);
  Capture a = member(batch, "2024-05-02T08:00:00Z");
  a.collectionDate = at("2024-05-03T00:00:00Z");
  a.collectionNumber = 4;
  records.push_back(a);
  Capture b = member(batch, "2024-05-02T09:00:00Z");
  b.collectionName = "Trip";
  b.collectionNumber = 9;
  b.collectionFavorite = true;
  records.push_back(b);
  Capture c = member(batch, "2024-05-02T08:00:00Z");  // same date as a: keeps its order after a
  records.push_back(c);
  Capture noBatch = material("2024-05-01T10:00:00Z");
  noBatch.archived = true;
  records.push_back(noBatch);

  const auto collections = Library::collections(records);
  ASSERT_EQ(collections.size(), 1u);
  const CaptureCollection& collection = collections[0];
  EXPECT_EQ(collection.id, batch);
  EXPECT_EQ(collection.date, at("2024-05-01T09:00:00Z"));  // earliest, the trashed member's included
  EXPECT_EQ(collection.name, "Trip");
  EXPECT_EQ(collection.number, 4);
  EXPECT_TRUE(collection.isFavorite);
  ASSERT_EQ(collection.captures.size(), 3u);
  // Captures run from newest to oldest: b is from 09:00, a and c are both from 08:00.
  EXPECT_EQ(collection.captures[0], b);
  EXPECT_EQ(collection.captures[1], a);
  EXPECT_EQ(collection.captures[2], c);
}

// The high id is put in before the low one with the same date, so input order alone would give the
// wrong result. As text, "0A..." sorts before "A0...".
TEST(CollectionsFromTest, OrdersNewestFirstThenByIdTextAndDropsAllTrashed) {
  const Uuid low = uuid("0A000000-0000-4000-8000-000000000000");
  const Uuid high = uuid("A0000000-0000-4000-8000-000000000000");
  const Uuid newest = uuid("50000000-0000-4000-8000-000000000000");
  const Uuid trashed = uuid("60000000-0000-4000-8000-000000000000");
  std::vector<Capture> records = {member(high, "2024-05-01T00:00:00Z"), member(low, "2024-05-01T00:00:00Z"),
                                  member(newest, "2024-06-01T00:00:00Z"), member(trashed, "2024-07-01T00:00:00Z")};
  // The last record is the July one. It would come first by date, but its only member is trashed,
  // so the collection disappears.
  records.back().trashed = true;
  const auto collections = Library::collections(records);
  ASSERT_EQ(collections.size(), 3u);
  EXPECT_EQ(collections[0].id, newest);
  EXPECT_EQ(collections[1].id, low);
  EXPECT_EQ(collections[2].id, high);
  EXPECT_EQ(collections[0].number, 0);  // no number stored
  EXPECT_EQ(collections[0].date, at("2024-06-01T00:00:00Z"));  // no collectionDate: the latest date
  EXPECT_FALSE(collections[0].name);
}

// The last case shows the order of the steps. Trimming leaves the 101 characters unchanged, the
// cut to 100 drops the y, and the space now at the end stays because the name is not trimmed
// again.
TEST(NormalizedCollectionNameTest, TrimsCutsAndDropsBlankNames) {
  struct Case {
    std::optional<std::string> input;
    std::optional<std::string> expected;
  };
  const Case cases[] = {{std::nullopt, std::nullopt},
                        {"", std::nullopt},
                        {" \n\t ", std::nullopt},
                        {"  Trip  ", "Trip"},
                        {std::string(150, 'x'), std::string(100, 'x')},
                        {std::string(99, 'x') + " y", std::string(99, 'x') + " "}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.input.value_or("(absent)"));
    EXPECT_EQ(library_names::normalizedCollectionName(c.input), c.expected);
  }
}

TEST_F(CollectionsTest, ArchiveNumbersCollectionsPerCalendarDay) {
  add({"2024-05-05T08:00:00Z", "2024-05-05T09:00:00Z", "2024-05-05T10:00:00Z"});
  // This is a reference, so the checks below see the records as they stand after each archive
  // call.
  const auto& items = library.items();
  const auto first = library.archive(std::vector<Uuid>{items[0].id}, at("2024-05-05T12:00:00Z"), utc, "manual",
                                     std::string("  Trip "));
  ASSERT_TRUE(first);
  EXPECT_EQ(items[0].collectionNumber, 1);
  EXPECT_EQ(items[0].collectionName, "Trip");
  EXPECT_EQ(items[0].collectionKind, "manual");
  EXPECT_EQ(items[0].collectionDate, at("2024-05-05T12:00:00Z"));
  EXPECT_TRUE(items[0].archived);
  const auto second = library.archive(std::vector<Uuid>{items[1].id}, at("2024-05-05T14:00:00Z"), utc, "manual",
                                      std::nullopt);
  EXPECT_EQ(items[1].collectionNumber, 2);
  EXPECT_FALSE(items[1].collectionName);
  EXPECT_NE(*first, *second);
  // In Tokyo 15:30 UTC is already the next day: numbering starts again there.
  EXPECT_EQ(LibraryInternals::nextCollectionNumber(library, at("2024-05-05T15:30:00Z"), utc), 3);
  // Tokyo is nine hours ahead, so this moment is 00:30 on 6 May there. The two earlier
  // collections, at 12:00 and 14:00 UTC, fall at 21:00 and 23:00 on 5 May, so the new day starts
  // at 1. The same moment in UTC would have given 3.
  library.archive(std::nullopt, at("2024-05-05T15:30:00Z"), Calendar::zone("Asia/Tokyo"), "daily", std::nullopt);
  EXPECT_EQ(items[2].collectionNumber, 1);
  // Nothing left at home: nothing to archive, nothing changes.
  const auto before = library.items();
  // Without a list of ids, archive takes what is at home, which is now nothing. The next call
  // names a record that is already archived, and that counts as nothing to do as well.
  EXPECT_FALSE(library.archive(std::nullopt, at("2024-05-06T00:00:00Z"), utc, "manual", std::nullopt));
  EXPECT_FALSE(library.archive(std::vector<Uuid>{items[0].id}, at("2024-05-06T00:00:00Z"), utc, "manual", std::nullopt));
  EXPECT_EQ(library.items(), before);
}

// Archiving starts a new collection, so a leftover collection favorite mark is cleared, while the
// record's own favorite mark and its return date survive.
TEST_F(CollectionsTest, ArchiveSkipsTrashedAndKeepsOtherFields) {
  add({"2024-05-05T08:00:00Z", "2024-05-05T09:00:00Z"});
  auto& items = testing::records(library);
  items[0].trashed = true;
  items[1].favorite = true;
  items[1].returnedToHomeAt = at("2024-05-04T00:00:00Z");
  items[1].collectionFavorite = true;
  ASSERT_TRUE(library.archive(std::nullopt, at("2024-05-05T12:00:00Z"), utc, "manual", std::nullopt));
  EXPECT_FALSE(items[0].archived);
  EXPECT_TRUE(items[1].archived);
  EXPECT_EQ(items[1].favorite, true);
  EXPECT_EQ(items[1].returnedToHomeAt, at("2024-05-04T00:00:00Z"));
  EXPECT_FALSE(items[1].collectionFavorite);
}

TEST_F(CollectionsTest, ADayWhoseCollectionsAreAllTrashedRestartsNumbering) {
  add({"2024-05-05T08:00:00Z", "2024-05-05T09:00:00Z"});
  auto& items = testing::records(library);
  library.archive(std::vector<Uuid>{items[0].id}, at("2024-05-05T10:00:00Z"), utc, "manual", std::nullopt);
  // Once its single member is trashed, collection 1 no longer counts for the day, so the next
  // archive call gets number 1 again instead of 2.
  items[0].trashed = true;
  library.archive(std::vector<Uuid>{items[1].id}, at("2024-05-05T11:00:00Z"), utc, "manual", std::nullopt);
  EXPECT_EQ(items[1].collectionNumber, 1);
}

// Adding one to the largest stored number would overflow, so the result stays at the maximum. The
// record has no collectionDate, so its own date places it on 5 May, and 6 May still starts at 1.
TEST_F(CollectionsTest, NextCollectionNumberSaturates) {
  add({"2024-05-05T08:00:00Z"});
  Capture& capture = testing::records(library)[0];
  capture.archived = true;
  capture.batch = Uuid::random();
  capture.collectionNumber = std::numeric_limits<std::int64_t>::max();
  EXPECT_EQ(LibraryInternals::nextCollectionNumber(library, at("2024-05-05T20:00:00Z"), utc), std::numeric_limits<std::int64_t>::max());
  EXPECT_EQ(LibraryInternals::nextCollectionNumber(library, at("2024-05-06T20:00:00Z"), utc), 1);
}

TEST_F(CollectionsTest, RolloverMakesOneDailyCollectionPerPastDayOldestFirst) {
  // Positions 1 and 4 are from 3 May, 0 and 2 from 4 May, and 3 from 6 May, which is today in the
  // rollover below. The dates are out of order so that grouping cannot rely on neighbors.
  const auto ids = add({"2024-05-04T10:00:00Z", "2024-05-03T09:00:00Z", "2024-05-04T20:00:00Z",
                        "2024-05-06T01:00:00Z", "2024-05-03T07:00:00Z"});
  // An existing collection on 4 May: that day's rollover takes number 2.
  testing::records(library).push_back(member(Uuid::random(), "2024-05-04T00:00:00Z"));
  testing::records(library).back().collectionDate = at("2024-05-04T01:00:00Z");
  testing::records(library).back().collectionNumber = 1;

  EXPECT_TRUE(library.rollover(at("2024-05-06T12:00:00Z"), utc));
  const auto& items = library.items();
  EXPECT_FALSE(items[3].archived);  // today
  for (const std::size_t i : {0, 1, 2, 4}) {
    SCOPED_TRACE(i);
    EXPECT_TRUE(items[i].archived);
    EXPECT_EQ(items[i].collectionKind, "daily");
    EXPECT_FALSE(items[i].collectionName);
  }
  // Records of the same day share a batch and different days do not, whatever their positions.
  EXPECT_EQ(items[1].batch, items[4].batch);
  EXPECT_EQ(items[0].batch, items[2].batch);
  EXPECT_NE(items[0].batch, items[1].batch);
  EXPECT_EQ(items[1].collectionDate, at("2024-05-03T09:00:00Z"));  // the latest date of the day
  EXPECT_EQ(items[1].collectionNumber, 1);
  EXPECT_EQ(items[0].collectionDate, at("2024-05-04T20:00:00Z"));
  // The existing collection already holds number 1 for 4 May, so the rollover continues with 2.
  EXPECT_EQ(items[0].collectionNumber, 2);

  // This is a copy, not a reference, so it can show that a second rollover on the same day changes
  // nothing. The one record still at home is from today.
  const auto before = library.items();
  EXPECT_FALSE(library.rollover(at("2024-05-06T23:59:59Z"), utc));
  EXPECT_EQ(library.items(), before);
}

TEST_F(CollectionsTest, RolloverUsesTheCalendarsDaysAcrossASkippedMidnight) {
  // Sao Paulo, 2018-11-04: clocks jumped from 00:00 to 01:00.
  const Calendar saoPaulo = Calendar::zone("America/Sao_Paulo");
  add({"2018-11-04T02:30:00Z",    // 23:30 on the 3rd (-03)
       "2018-11-04T03:30:00Z"});  // 01:30 on the 4th (-02)
  // With midnight skipped, the 4th begins at 01:00 local time, which is 03:00 UTC. The first
  // record, at 02:30 UTC, lies before that and rolls over; the second, at 03:30 UTC, belongs to
  // today and stays.
  EXPECT_TRUE(library.rollover(at("2018-11-04T12:00:00Z"), saoPaulo));
  EXPECT_TRUE(library.items()[0].archived);
  EXPECT_FALSE(library.items()[1].archived);
  // In UTC both are on the 4th: nothing is stale.
  testing::records(library)[0].archived = false;
  // Archived and batch are both undone by hand, so the record is at home again for the UTC check.
  testing::records(library)[0].batch.reset();
  EXPECT_FALSE(library.rollover(at("2018-11-04T12:00:00Z"), utc));
}

TEST_F(CollectionsTest, RestoredMaterialStaysHomeUntilTheNextDay) {
  add({"2024-05-01T10:00:00Z", "2024-05-02T11:00:00Z"});
  // The two records are from different days, so this makes two collections. The batch taken next
  // is that of 1 May alone.
  ASSERT_TRUE(library.rollover(at("2024-05-03T08:00:00Z"), utc));
  // The id is copied because restore clears it from the record.
  const Uuid batch = *library.items()[0].batch;
  // Set by hand so that the check after restore proves the mark is removed.
  testing::records(library)[0].collectionFavorite = true;
  library.restore(batch, at("2024-05-10T09:00:00Z"));
  const Capture& restored = library.items()[0];
  EXPECT_FALSE(restored.archived);
  EXPECT_EQ(restored.returnedToHomeAt, at("2024-05-10T09:00:00Z"));
  EXPECT_FALSE(restored.batch || restored.collectionKind || restored.collectionDate || restored.collectionName ||
               restored.collectionNumber || restored.collectionFavorite);
  // By its own date of 1 May the record is long overdue, but its return on 10 May keeps it at home
  // for the rest of that day.
  EXPECT_FALSE(library.rollover(at("2024-05-10T20:00:00Z"), utc));
  // The next day it rolls over by its own date, into a new collection of 1 May after
  // the ones that day already has.
  testing::records(library).push_back(member(Uuid::random(), "2024-05-01T00:00:00Z"));
  testing::records(library).back().collectionDate = at("2024-05-01T05:00:00Z");
  testing::records(library).back().collectionNumber = 3;
  EXPECT_TRUE(library.rollover(at("2024-05-11T08:00:00Z"), utc));
  EXPECT_NE(library.items()[0].batch, batch);
  EXPECT_EQ(library.items()[0].collectionDate, at("2024-05-01T10:00:00Z"));
  // The collection added above has number 3 on 1 May, so the new one gets 4. Its day comes from
  // the record's date, not from the day of the return or of the rollover.
  EXPECT_EQ(library.items()[0].collectionNumber, 4);
}

// Restore brings back the visible members only. A trashed member keeps its batch and gets no
// return date, yet its favorite mark must go too, since the mark belongs to the collection.
TEST_F(CollectionsTest, RestoreLeavesTrashedMembersArchivedButClearsTheirFavoriteMark) {
  add({"2024-05-01T10:00:00Z", "2024-05-01T11:00:00Z"});
  const Uuid batch = *library.archive(std::nullopt, at("2024-05-01T12:00:00Z"), utc, "manual", std::nullopt);
  auto& items = testing::records(library);
  items[0].trashed = true;
  // The marks are set directly on both records, so the trashed one has something to lose.
  for (Capture& c : items) c.collectionFavorite = true;
  library.restore(batch, at("2024-05-02T00:00:00Z"));
  EXPECT_TRUE(items[0].archived);
  EXPECT_EQ(items[0].batch, batch);
  EXPECT_FALSE(items[0].collectionFavorite);
  EXPECT_FALSE(items[0].returnedToHomeAt);
  EXPECT_FALSE(items[1].archived);
}

TEST_F(CollectionsTest, RenameAndFavoriteChangeEveryArchivedMemberAndSave) {
  add({"2024-05-01T10:00:00Z", "2024-05-01T11:00:00Z"});
  const Uuid batch = *library.archive(std::nullopt, at("2024-05-01T12:00:00Z"), utc, "manual", std::string("Old"));
  library.renameCollection(batch, std::string("  New name "));
  library.setCollectionFavorite(true, batch);
  // The test itself does not call save, so the new name and the mark can reach this second library
  // only if the two calls above wrote them.
  Library reopened(library.root(), Library::Opening::existing);
  for (const Capture& c : reopened.items()) {
    EXPECT_EQ(c.collectionName, "New name");
    EXPECT_EQ(c.collectionFavorite, true);
  }
  // A name of blanks alone normalizes to no name, so this removes the name from the members.
  library.renameCollection(batch, std::string("   "));
  library.setCollectionFavorite(false, batch);
  // The second library holds its own copy of the records and must read the file again to see the
  // change.
  reopened.reload();
  for (const Capture& c : reopened.items()) {
    EXPECT_FALSE(c.collectionName);
    EXPECT_FALSE(c.collectionFavorite);  // absent, never false
  }
}

// A save can fail while creating, writing or renaming a file. Both operations are tried against
// the three failures, and the records in memory and those on disk must equal the earlier state
// after each one.
TEST_F(CollectionsTest, FailedRenameOrFavoriteSavePutsItemsBack) {
  add({"2024-05-01T10:00:00Z"});
  const Uuid batch = *library.archive(std::nullopt, at("2024-05-01T12:00:00Z"), utc, "manual", std::string("Old"));
  library.save();
  const auto before = library.items();
  const std::function<void()> operations[] = {[&] { library.renameCollection(batch, std::string("New")); },
                                              [&] { library.setCollectionFavorite(true, batch); }};
  for (const auto& operation : operations) {
    for (const faults::Operation step : {faults::Operation::create, faults::Operation::write, faults::Operation::rename}) {
      // The plan lives for one pass of the inner loop, so each pass starts with a fresh one.
      testing::FaultPlan plan(1, step);
      EXPECT_THROW(operation(), Error);
      EXPECT_EQ(library.items(), before);
      EXPECT_EQ(Library(library.root(), Library::Opening::existing).items(), before);
    }
  }
}

}  // namespace
}  // namespace stowpad

namespace stowpad {
namespace {

using testing::at;

// archive, rollover and restore save their change themselves; a failed save leaves
// the records and library.json as they were.
TEST_F(CollectionsTest, ArchiveRolloverAndRestoreSaveOrPutItemsBack) {
  // The dates are picked so that the later steps each have work: 1 May is archived first, 2 May is
  // left for the rollover, and 6 May counts as today and is left for archive.
  add({"2024-05-01T10:00:00Z", "2024-05-02T10:00:00Z", "2024-05-06T10:00:00Z"});
  library.save();
  const Uuid kept = *library.archive(std::vector<Uuid>{library.items()[0].id}, at("2024-05-03T12:00:00Z"), utc,
                                     "manual", std::nullopt);
  // No save comes between archive and this comparison, so equal records show that archive wrote
  // the file itself.
  EXPECT_EQ(Library(library.root(), Library::Opening::existing).items(), library.items()) << "archive saved";
  struct Case {
    const char* what;
    std::function<void()> run;
  };
  // The order matters because the cases share one library. Rollover takes the 2 May record,
  // archive then finds the 6 May record still at home, and restore returns the collection made
  // above.
  const Case cases[] = {
      {"rollover", [&] { library.rollover(at("2024-05-06T12:00:00Z"), utc); }},
      {"archive", [&] { library.archive(std::nullopt, at("2024-05-06T12:00:00Z"), utc, "manual", std::nullopt); }},
      {"restore", [&] { library.restore(kept, at("2024-05-06T12:00:00Z")); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const auto before = library.items();
    {
      // The inner block ends the fault plan before the same operation is run again, this time to
      // succeed.
      testing::FaultPlan plan(1, faults::Operation::rename);
      EXPECT_THROW(c.run(), Error);
    }
    EXPECT_EQ(library.items(), before);
    EXPECT_EQ(Library(library.root(), Library::Opening::existing).items(), before);
    c.run();
    // The second run must really change something, or the failed run before it would have proved
    // nothing.
    EXPECT_NE(library.items(), before);
    EXPECT_EQ(Library(library.root(), Library::Opening::existing).items(), library.items());
  }
}

}  // namespace
}  // namespace stowpad
