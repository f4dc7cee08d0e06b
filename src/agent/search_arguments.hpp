// The arguments of the query "search_captures" with their defaults and bounds, and
// the order of its answer; shared by the query over a Library and over a
// LibraryIndex. Agent-internal; plain values.
#pragma once

#include <algorithm>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "stowpad/model/capture.hpp"
#include "stowpad/platform/json.hpp"

namespace stowpad {

constexpr std::int64_t kDefaultLimit = 50;
constexpr std::int64_t kMaxLimit = 200;

inline const Json* argument(const Json& arguments, std::string_view key) { return arguments.find(key); }

inline std::optional<std::string> textArgument(const Json& arguments, std::string_view key) {
  const Json* value = argument(arguments, key);
  if (value == nullptr || !value->isString()) return std::nullopt;
  return *value->stringValue();
}

// Integers: an integer literal, or a number with no fraction (1.0) that fits.
inline std::optional<std::int64_t> integerArgument(const Json& arguments, std::string_view key) {
  const Json* value = argument(arguments, key);
  if (value == nullptr) return std::nullopt;
  if (const auto integer = value->integerValue()) return integer;
  // Above the signed range: as large as it gets.
  if (value->uint64Value() != nullptr) return std::numeric_limits<std::int64_t>::max();
  return std::nullopt;
}

inline std::optional<Timestamp> dateArgument(const Json& arguments, std::string_view key) {
  const auto text = textArgument(arguments, key);
  return text ? Timestamp::parseIso8601(*text) : std::nullopt;
}

struct SearchArguments {
  std::string query;
  std::optional<std::string> kind, source, category, batch, recordID;
  bool favoritesOnly = false;
  std::optional<Timestamp> since, until;
  std::int64_t limit = kDefaultLimit;
  std::int64_t offset = 0;

  explicit SearchArguments(const Json& arguments) {
    query = textArgument(arguments, "query").value_or("");
    kind = textArgument(arguments, "kind");
    source = textArgument(arguments, "source");
    category = textArgument(arguments, "category");
    batch = textArgument(arguments, "batch");
    recordID = textArgument(arguments, "recordID");
    const Json* favorites = argument(arguments, "favoritesOnly");
    favoritesOnly = favorites != nullptr && favorites->boolValue() == true;
    since = dateArgument(arguments, "since");
    until = dateArgument(arguments, "until");
    limit = std::clamp(integerArgument(arguments, "limit").value_or(kDefaultLimit), std::int64_t{1}, kMaxLimit);
    offset = std::max(integerArgument(arguments, "offset").value_or(0), std::int64_t{0});
  }

  // Whether a filter other than the text query is given.
  bool hasFilters() const {
    return kind || source || category || batch || recordID || favoritesOnly || since || until;
  }

  // The filters other than the text query, cheapest first.
  bool matchesFilters(const Capture& c) const {
    if (kind && c.kind != *kind) return false;
    if (source && (!c.source || rawValue(*c.source) != *source)) return false;
    if (favoritesOnly && !c.isFavorite()) return false;
    if (batch && (!c.batch || c.batch->string() != *batch)) return false;
    if (recordID && (!c.recordID || c.recordID->string() != *recordID)) return false;
    if (since && c.date < *since) return false;
    if (until && !(c.date < *until)) return false;
    if (category && rawValue(c.displayCategory()) != *category) return false;
    return true;
  }
};


// The window [offset, offset + limit) of the captures a query keeps, newest first
// (equal dates in library order), gathered as they are kept. While the window ends
// within kMaxHeld captures, only candidates are held: once twice the window's end
// are, the best of them stay and the worst of those becomes the mark that a later
// capture has to beat. A query over a large library then touches almost no fresh
// memory, and costs about one comparison per capture even when each is newer than
// the last. Beyond kMaxHeld, every kept capture is held, and sorted far enough.
class NewestFirst {
 public:
  static constexpr std::size_t kMaxHeld = 4096;

  explicit NewestFirst(const SearchArguments& args)
      : offset_(static_cast<std::size_t>(args.offset)),
        end_(args.offset > static_cast<std::int64_t>(kMaxHeld) ? SIZE_MAX
                                                               : static_cast<std::size_t>(args.offset + args.limit)),
        limit_(static_cast<std::size_t>(args.limit)) {}

  void keep(double date, std::uint32_t position) {
    const Kept kept{date, position};
    if (end_ <= kMaxHeld) {
      if (mark_ && !newerFirst(kept, *mark_)) return;
      if (held_.size() == 2 * end_) {
        const auto last = held_.begin() + static_cast<std::ptrdiff_t>(end_ - 1);
        std::nth_element(held_.begin(), last, held_.end(), newerFirst);
        held_.resize(end_);
        mark_ = held_.back();
        if (!newerFirst(kept, *mark_)) return;
      }
    }
    held_.push_back(kept);
  }

  // The positions of the window, newest first.
  std::vector<std::uint32_t> window() {
    const std::size_t first = std::min(offset_, held_.size());
    const std::size_t end = std::min(held_.size(), first + limit_);
    std::partial_sort(held_.begin(), held_.begin() + static_cast<std::ptrdiff_t>(end), held_.end(), newerFirst);
    std::vector<std::uint32_t> positions;
    for (std::size_t i = first; i < end; ++i) positions.push_back(held_[i].second);
    return positions;
  }

 private:
  using Kept = std::pair<double, std::uint32_t>;
  static bool newerFirst(const Kept& a, const Kept& b) {
    if (a.first != b.first) return a.first > b.first;
    return a.second < b.second;
  }

  std::size_t offset_;
  std::size_t end_;  // offset + limit, or SIZE_MAX when the window lies past kMaxHeld
  std::size_t limit_;
  std::vector<Kept> held_;
  std::optional<Kept> mark_;  // the worst of the best held, once there were too many
};

}  // namespace stowpad
