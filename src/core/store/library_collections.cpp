// Collections: deriving them from records, archiving, the daily rollover, restoring,
// renaming and marking collections as favorites.
#include <algorithm>
#include <limits>
#include <map>
#include <unordered_map>
#include <unordered_set>

#include "core/store/library_internals.hpp"
#include "core/store/writing/library_change.hpp"
#include "stowpad/store/library.hpp"
#include "stowpad/text/unicode_text.hpp"

namespace stowpad {

namespace {

// Derives collections from the records instead of storing them: archived records sharing a batch
// id form one, and each member carries its own copy of the date, name, number and favorite mark.
// Changing a collection therefore means editing its members through a LibraryChange and then
// saving. archive() and rollover() both go through archiveRecords(), which stamps a new batch id
// and takes its number from nextCollectionNumber(). That method repeats the date and number rules
// of collections(), so the two must be changed together.
constexpr std::size_t kMaxCollectionNameCharacters = 100;

}  // namespace

std::vector<CaptureCollection> Library::collections() const { return collections(items_); }

// Groups hold pointers into `captures` and keep library order, which decides below which member's
// name and number win. Members are copied only into the result.
std::vector<CaptureCollection> Library::collections(const std::vector<Capture>& captures) {
  std::vector<std::vector<const Capture*>> groups;
  std::unordered_map<Uuid, std::size_t, UuidHash> groupOf;
  for (const Capture& capture : captures) {
    if (!capture.archived || !capture.batch) continue;
    // groups.size() is the index a new group is about to get. For a batch seen before, emplace
    // changes nothing and returns the index already stored.
    const auto [found, added] = groupOf.emplace(*capture.batch, groups.size());
    if (added) groups.emplace_back();
    groups[found->second].push_back(&capture);
  }

  std::vector<CaptureCollection> result;
  result.reserve(groups.size());
  for (const auto& members : groups) {
    CaptureCollection collection;
    collection.id = *members.front()->batch;
    std::optional<Timestamp> earliestCollectionDate;
    std::optional<Timestamp> latestDate;
    std::optional<std::int64_t> number;
    // Trashed members still count towards the date, name, number and favorite mark; they are
    // merely left out of the listed captures. Trashing a member thus does not rename or renumber
    // its collection.
    for (const Capture* member : members) {
      if (member->collectionDate && (!earliestCollectionDate || *member->collectionDate < *earliestCollectionDate)) {
        earliestCollectionDate = member->collectionDate;
      }
      if (!latestDate || member->date > *latestDate) latestDate = member->date;
      if (!collection.name && member->collectionName) collection.name = member->collectionName;
      if (!number && member->collectionNumber) number = member->collectionNumber;
      if (member->collectionFavorite == true) collection.isFavorite = true;
      if (!member->trashed) collection.captures.push_back(*member);
    }
    // A collection whose members are all trashed is not listed, though its records keep their
    // batch.
    if (collection.captures.empty()) continue;
    // latestDate is set by now, because a group is created together with its first member.
    collection.date = earliestCollectionDate ? *earliestCollectionDate : *latestDate;
    collection.number = number.value_or(0);
    // Newest first; members with equal dates stay in library order.
    std::stable_sort(collection.captures.begin(), collection.captures.end(),
                     [](const Capture& a, const Capture& b) { return a.date > b.date; });
    result.push_back(std::move(collection));
  }
  // Ties on the date are broken by the id's text, which for the upper-case canonical
  // form orders like the bytes.
  std::stable_sort(result.begin(), result.end(), [](const CaptureCollection& a, const CaptureCollection& b) {
    if (a.date != b.date) return a.date > b.date;
    return a.id.string() < b.id.string();
  });
  return result;
}

// Trims first and cuts second, so outer blanks don't use up the limit: a trimmed name of 130
// characters keeps its first 100. A blank name becomes no name, which is how renameCollection()
// clears one.
std::optional<std::string> library_names::normalizedCollectionName(const std::optional<std::string>& name) {
  if (!name) return std::nullopt;
  const std::string_view trimmed = text::trimWhitespaceAndNewlines(*name);
  std::string cut = text::characterPrefix(trimmed, kMaxCollectionNameCharacters);
  if (cut.empty()) return std::nullopt;
  return cut;
}

// Returns one more than the largest number among the visible collections of that calendar day, or
// 1 if there are none. Gaps are not filled: numbers 1 and 3 give 4.
std::int64_t Library::nextCollectionNumber(Timestamp on, const Calendar& calendar) const {
  // The date and number of each collection, as collections() derives them, without
  // copying the members.
  struct Summary {
    std::optional<Timestamp> earliestCollectionDate;
    Timestamp latestDate;
    std::optional<std::int64_t> number;
    bool visible = false;
  };
  std::unordered_map<Uuid, Summary, UuidHash> summaries;
  for (const Capture& capture : items_) {
    if (!capture.archived || !capture.batch) continue;
    const auto [found, added] = summaries.try_emplace(*capture.batch);
    Summary& summary = found->second;
    // `added` makes the first member set latestDate, whose initial value must not take part in the
    // comparison.
    if (added || capture.date > summary.latestDate) summary.latestDate = capture.date;
    if (capture.collectionDate &&
        (!summary.earliestCollectionDate || *capture.collectionDate < *summary.earliestCollectionDate)) {
      summary.earliestCollectionDate = capture.collectionDate;
    }
    if (!summary.number && capture.collectionNumber) summary.number = capture.collectionNumber;
    if (!capture.trashed) summary.visible = true;
  }
  const std::int64_t day = calendar.dayNumber(on);
  std::optional<std::int64_t> largest;
  for (const auto& [batch, summary] : summaries) {
    if (!summary.visible) continue;
    // A collection without a number counts as 0, as in collections(), so if it is the only one
    // that day the next gets 1.
    const std::int64_t number = summary.number.value_or(0);
    if (calendar.dayNumber(summary.earliestCollectionDate.value_or(summary.latestDate)) == day &&
        (!largest || number > *largest)) {
      largest = number;
    }
  }
  if (!largest) return 1;
  // A number stored at the top of the range stays there rather than wrapping around.
  return *largest == std::numeric_limits<std::int64_t>::max() ? *largest : *largest + 1;
}

// Missing `ids` means every record that is neither archived nor trashed, whereas an empty list
// selects none. When nothing qualifies, no file is written and the result is empty.
std::optional<Uuid> Library::archive(const std::optional<std::vector<Uuid>>& ids, Timestamp now,
                                     const Calendar& calendar, std::string_view kind,
                                     const std::optional<std::string>& name) {
  LibraryChange change(items_);
  const std::optional<Uuid> batch = archiveRecords(change, ids, now, calendar, kind, name);
  if (batch) save();
  change.commit();
  return batch;
}

// Neither saves nor commits; that is left to the caller, so rollover() can archive several days
// under one change.
std::optional<Uuid> Library::archiveRecords(LibraryChange& change, const std::optional<std::vector<Uuid>>& ids,
                                            Timestamp now, const Calendar& calendar, std::string_view kind,
                                            const std::optional<std::string>& name) {
  std::unordered_set<Uuid, UuidHash> wanted;
  if (ids) wanted.insert(ids->begin(), ids->end());
  const auto isCandidate = [&](const Capture& capture) {
    return !capture.archived && !capture.trashed && (!ids || wanted.contains(capture.id));
  };
  if (std::none_of(items_.begin(), items_.end(), isCandidate)) return std::nullopt;

  // Must be computed before the loop: once records carry the new batch, date and number, the new
  // collection would count itself. With one collection numbered 1 that day, this one gets 2.
  const std::int64_t number = nextCollectionNumber(now, calendar);
  const std::optional<std::string> normalized = library_names::normalizedCollectionName(name);
  const Uuid batch = Uuid::random();
  for (std::size_t i = 0; i < items_.size(); ++i) {
    if (!isCandidate(items_[i])) continue;
    Capture& capture = change.record(i);
    capture.archived = true;
    capture.collectionKind = std::string(kind);
    capture.batch = batch;
    capture.collectionDate = now;
    capture.collectionName = normalized;
    capture.collectionFavorite.reset();
    capture.collectionNumber = number;
  }
  return batch;
}

// Moves stale home records into one "daily" collection per day. A second run on the same day finds
// nothing stale and writes nothing.
bool Library::rollover(Timestamp now, const Calendar& calendar) {
  const std::int64_t today = calendar.dayNumber(now);
  // Stale home materials by the day of their date, oldest day first.
  std::map<std::int64_t, std::vector<std::size_t>> days;
  for (std::size_t i = 0; i < items_.size(); ++i) {
    const Capture& capture = items_[i];
    if (capture.archived || capture.trashed) continue;
    // Staleness goes by the return date if there is one, but grouping goes by the record's own
    // date. A record from Monday restored on Wednesday stays home that day, and on Thursday is
    // archived under Monday.
    if (calendar.dayNumber(capture.returnedToHomeAt.value_or(capture.date)) >= today) continue;
    days[calendar.dayNumber(capture.date)].push_back(i);
  }
  // One change spans all the days, with a single save at the end, so the days are saved together.
  LibraryChange change(items_);
  bool archived = false;
  for (const auto& [day, positions] : days) {
    std::vector<Uuid> ids;
    ids.reserve(positions.size());
    // The latest date in the group becomes the collection's date. This places the collection on
    // the day of its materials instead of today, and its number is counted among that day's
    // collections.
    Timestamp latest = items_[positions.front()].date;
    for (const std::size_t i : positions) {
      ids.push_back(items_[i].id);
      latest = std::max(latest, items_[i].date);
    }
    if (archiveRecords(change, ids, latest, calendar, "daily", std::nullopt)) archived = true;
  }
  if (archived) save();
  change.commit();
  return archived;
}

// Saves even if no record has this batch.
void Library::restore(const Uuid& batch, Timestamp now) {
  changeAndSave([&](LibraryChange& change) {
    for (std::size_t i = 0; i < items_.size(); ++i) {
      if (items_[i].batch != batch) continue;
      Capture& capture = change.record(i);
      capture.collectionFavorite.reset();
      // A trashed member loses the favorite mark but stays archived in its batch. With the other
      // members gone, collections() no longer lists that batch.
      if (capture.trashed) continue;
      capture.archived = false;
      // Without this, the next rollover() would judge the record by its old date and could archive
      // it again on the same day.
      capture.returnedToHomeAt = now;
      capture.collectionKind.reset();
      capture.batch.reset();
      capture.collectionDate.reset();
      capture.collectionName.reset();
      capture.collectionNumber.reset();
    }
  });
}

// Trashed members are renamed as well, because collections() may take the name from any member and
// an old one could otherwise resurface.
void Library::renameCollection(const Uuid& id, const std::optional<std::string>& name) {
  const std::optional<std::string> normalized = library_names::normalizedCollectionName(name);
  changeAndSave([&](LibraryChange& change) {
    for (std::size_t i = 0; i < items_.size(); ++i) {
      if (items_[i].archived && items_[i].batch == id) change.record(i).collectionName = normalized;
    }
  });
}

// One marked member makes the whole collection a favorite, so clearing has to reach them all,
// trashed ones included. An unset mark is stored as absent, not as false.
void Library::setCollectionFavorite(bool flag, const Uuid& id) {
  changeAndSave([&](LibraryChange& change) {
    for (std::size_t i = 0; i < items_.size(); ++i) {
      if (!items_[i].archived || items_[i].batch != id) continue;
      Capture& capture = change.record(i);
      if (flag) capture.collectionFavorite = true;
      else capture.collectionFavorite.reset();
    }
  });
}

}  // namespace stowpad
