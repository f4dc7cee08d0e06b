// The two capture queries and the capture record.
#include <algorithm>
#include <cstdint>
#include <functional>
#include <utility>
#include <limits>

#include "capture_queries.hpp"
#include "search_arguments.hpp"
#include "stowpad/agent/capture_agent.hpp"
#include "stowpad/platform/error.hpp"
#include "stowpad/platform/file_system.hpp"

namespace stowpad {

namespace {

Json searchCaptures(const Json& arguments, const Library& library, QueryTextMatchers& matchers) {
  using Answer = text::TextSearchForm::Answer;
  const SearchArguments args(arguments);
  const auto& items = library.items();
  QueryTextMatcher* matcher = args.query.empty() ? nullptr : &matchers.forQuery(args.query);
  const std::vector<Answer>* answers = nullptr;
  if (matcher != nullptr) {
    const auto textAt = [&](std::size_t i, std::string& out) {
      out += items[i].name;
      if (items[i].text) out += *items[i].text;
    };
    answers = &matcher->answersFor(&library, items.size(), textAt);
  }
  std::string haystack;
  // The newest of the kept captures, by (date, position): far less memory than
  // sorting the captures themselves.
  NewestFirst kept(args);
  for (std::size_t i = 0; i < items.size(); ++i) {
    const Capture& capture = items[i];
    if (capture.trashed || !args.matchesFilters(capture)) continue;
    if (matcher != nullptr && (*answers)[i] != Answer::yes) {
      if ((*answers)[i] == Answer::no) continue;
      haystack.assign(capture.name);
      if (capture.text) haystack.append(*capture.text);
      if (!matcher->contains(haystack)) continue;
    }
    kept.keep(capture.date.seconds, static_cast<std::uint32_t>(i));
  }
  // Newest first; equal dates keep library order.
  Json records = Json::array();
  for (const std::uint32_t position : kept.window()) records.push(CaptureAgent::record(items[position], library));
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
  throw Error::application(ApplicationErrorCode::notFound, "Capture not found");
}

}  // namespace

Json callQuery(std::string_view name, const Json& arguments, const Library& library, QueryTextMatchers& matchers) {
  static const Json kNoArguments = Json::object();
  const Json& args = arguments.isObject() ? arguments : kNoArguments;
  if (name == "search_captures") return searchCaptures(args, library, matchers);
  if (name == "get_capture") return getCapture(args, library);
  throw Error::application(ApplicationErrorCode::badRequest, "Unknown tool");
}

Json CaptureAgent::call(std::string_view name, const Json& arguments, const Library& library) {
  QueryTextMatchers matchers;
  return callQuery(name, arguments, library, matchers);
}

Json CaptureAgent::record(const Capture& c, const Library& library) { return captureRecord(c, storedPath(c, library)); }

Json captureRecord(const Capture& c, std::string path) {
  Json r = Json::object();
  r.set("id", c.id.string());
  r.set("name", c.name);
  r.set("kind", c.kind);
  r.set("date", c.date.iso8601());
  r.set("path", std::move(path));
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
