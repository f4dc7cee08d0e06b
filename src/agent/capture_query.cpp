// The two capture queries and the capture record.
#include <algorithm>
#include <cstdint>
#include <functional>
#include <utility>
#include <limits>

#include "capture_queries.hpp"
#include "stowpad/agent/capture_agent.hpp"
#include "stowpad/platform/error.hpp"
#include "stowpad/platform/file_system.hpp"

namespace stowpad {

namespace {

constexpr std::int64_t kDefaultLimit = 50;
constexpr std::int64_t kMaxLimit = 200;

const Json* argument(const Json& arguments, std::string_view key) { return arguments.find(key); }

std::optional<std::string> textArgument(const Json& arguments, std::string_view key) {
  const Json* value = argument(arguments, key);
  if (value == nullptr || !value->isString()) return std::nullopt;
  return *value->stringValue();
}

// Integers: an integer literal, or a number with no fraction (1.0) that fits.
std::optional<std::int64_t> integerArgument(const Json& arguments, std::string_view key) {
  const Json* value = argument(arguments, key);
  if (value == nullptr) return std::nullopt;
  if (const auto integer = value->integerValue()) return integer;
  // Above the signed range: as large as it gets.
  if (value->uint64Value() != nullptr) return std::numeric_limits<std::int64_t>::max();
  return std::nullopt;
}

std::optional<Timestamp> dateArgument(const Json& arguments, std::string_view key) {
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

Json searchCaptures(const Json& arguments, const Library& library, QueryTextMatchers& matchers) {
  const SearchArguments args(arguments);
  QueryTextMatcher* matcher = args.query.empty() ? nullptr : &matchers.forQuery(args.query);
  std::string haystack;
  // (date, position) of each kept capture: sorting this compact list touches far
  // less memory than sorting the captures themselves.
  const auto& items = library.items();
  std::vector<std::pair<double, std::uint32_t>> kept;
  for (std::size_t i = 0; i < items.size(); ++i) {
    const Capture& capture = items[i];
    if (capture.trashed || !args.matchesFilters(capture)) continue;
    if (matcher != nullptr) {
      std::optional<bool> found = matcher->knownAt(library, i);
      if (!found) {
        haystack.assign(capture.name);
        if (capture.text) haystack.append(*capture.text);
        found = matcher->contains(haystack);
        matcher->rememberAt(library, i, *found);
      }
      if (!*found) continue;
    }
    kept.emplace_back(capture.date.seconds, static_cast<std::uint32_t>(i));
  }
  // Newest first; equal dates keep library order.
  const auto newerFirst = [](const auto& a, const auto& b) {
    if (a.first != b.first) return a.first > b.first;
    return a.second < b.second;
  };
  const auto offset = static_cast<std::size_t>(std::min<std::int64_t>(args.offset, static_cast<std::int64_t>(kept.size())));
  const std::size_t end = std::min(kept.size(), offset + static_cast<std::size_t>(args.limit));
  std::partial_sort(kept.begin(), kept.begin() + static_cast<std::ptrdiff_t>(end), kept.end(), newerFirst);

  Json records = Json::array();
  for (std::size_t i = offset; i < end; ++i) records.push(CaptureAgent::record(items[kept[i].second], library));
  return records;
}

// The record's "path": the library's url() of the capture. A capture taken from the
// library's own items of a freshly read library is the first with its id (ids are
// unique there), which spares a scan of all items per record.
std::string storedPath(const Capture& capture, const Library& library) {
  const auto& items = library.items();
  const std::less<const Capture*> before;
  const bool ownItem = !items.empty() && !before(&capture, items.data()) && before(&capture, items.data() + items.size());
  return ownItem ? fs::join(library.root(), Library::relativePath(capture)) : library.url(capture);
}

Json getCapture(const Json& arguments, const Library& library) {
  const auto id = textArgument(arguments, "id");
  // The ids are compared as lower-case text. Every id's lower-case text is a
  // canonical UUID, so only a text that parses as one (in any letter case) can
  // equal it, and then exactly when the values are equal.
  const auto wanted = id ? Uuid::parse(*id) : std::nullopt;
  if (wanted) {
    for (const Capture& capture : library.items()) {
      if (!capture.trashed && capture.id == *wanted) return CaptureAgent::record(capture, library);
    }
  }
  throw Error::application(404, "Capture not found");
}

}  // namespace

Json callQuery(std::string_view name, const Json& arguments, const Library& library, QueryTextMatchers& matchers) {
  static const Json kNoArguments = Json::object();
  const Json& args = arguments.isObject() ? arguments : kNoArguments;
  if (name == "search_captures") return searchCaptures(args, library, matchers);
  if (name == "get_capture") return getCapture(args, library);
  throw Error::application(400, "Unknown tool");
}

Json CaptureAgent::call(std::string_view name, const Json& arguments, const Library& library) {
  QueryTextMatchers matchers;
  return callQuery(name, arguments, library, matchers);
}

Json CaptureAgent::record(const Capture& c, const Library& library) {
  Json r = Json::object();
  r.set("id", c.id.string());
  r.set("name", c.name);
  r.set("kind", c.kind);
  r.set("date", c.date.iso8601());
  r.set("path", storedPath(c, library));
  r.set("archived", c.archived);
  r.set("favorite", c.isFavorite());
  r.set("category", rawValue(c.displayCategory()));
  if (c.origin) r.set("origin", rawValue(*c.origin));
  if (c.source) r.set("source", rawValue(*c.source));
  if (c.text) r.set("text", *c.text);
  if (c.batch) r.set("batch", c.batch->string());
  if (c.collectionDate) r.set("collectionDate", c.collectionDate->iso8601());
  if (c.collectionName) r.set("collectionName", *c.collectionName);
  if (c.collectionNumber) r.set("collectionNumber", static_cast<long long>(*c.collectionNumber));
  if (c.recordID) r.set("recordID", c.recordID->string());
  if (c.offset) r.set("offsetSeconds", *c.offset);
  return r;
}

}  // namespace stowpad
