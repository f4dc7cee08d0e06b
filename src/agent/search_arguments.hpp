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


// Sorts the (date, position) pairs of the kept captures newest first (equal dates in
// library order) far enough to answer `args`; returns the range [first, end) to answer.
inline std::pair<std::size_t, std::size_t> newestFirstWindow(std::vector<std::pair<double, std::uint32_t>>& kept,
                                                            const SearchArguments& args) {
  const auto newerFirst = [](const auto& a, const auto& b) {
    if (a.first != b.first) return a.first > b.first;
    return a.second < b.second;
  };
  const auto offset = static_cast<std::size_t>(std::min<std::int64_t>(args.offset, static_cast<std::int64_t>(kept.size())));
  const std::size_t end = std::min(kept.size(), offset + static_cast<std::size_t>(args.limit));
  std::partial_sort(kept.begin(), kept.begin() + static_cast<std::ptrdiff_t>(end), kept.end(), newerFirst);
  return {offset, end};
}

}  // namespace stowpad
