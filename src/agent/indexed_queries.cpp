// The capture queries over a LibraryIndex: the answers of callQuery over a Library,
// with only the answered records decoded.
#include <cstdint>
#include <utility>
#include <vector>

#include "capture_queries.hpp"
#include "search_arguments.hpp"
#include "stowpad/platform/error.hpp"
#include "stowpad/platform/file_system.hpp"

namespace stowpad {

namespace {

Json recordOf(const LibraryIndex& index, std::size_t position) {
  const Capture capture = index.capture(position);
  // Ids are unique in an opened library: the record's own path is its url().
  std::string path = fs::join(index.root(), Library::relativePath(capture));
  return captureRecord(capture, std::move(path));
}

Json searchCaptures(const Json& arguments, const LibraryIndex& index, QueryTextMatchers& matchers) {
  using Answer = text::TextSearchForm::Answer;
  const SearchArguments args(arguments);
  QueryTextMatcher* matcher = args.query.empty() ? nullptr : &matchers.forQuery(args.query);
  const std::vector<Answer>* answers = nullptr;
  if (matcher != nullptr) {
    const auto textAt = [&](std::size_t i, std::string& out) { index.appendSearchText(i, out); };
    answers = &matcher->answersFor(&index, index.size(), textAt);
  }
  // Filters other than the text need whole records: decoded one by one (the command
  // line never gives them).
  const bool filters = args.hasFilters();
  std::string haystack;
  NewestFirst kept(args);
  for (std::size_t i = 0; i < index.size(); ++i) {
    const LibraryIndex::Entry& entry = index.entry(i);
    if (entry.trashed) continue;
    if (filters && !args.matchesFilters(index.capture(i))) continue;
    if (matcher != nullptr && (*answers)[i] != Answer::yes) {
      if ((*answers)[i] == Answer::no) continue;
      haystack.clear();
      index.appendSearchText(i, haystack);
      if (!matcher->contains(haystack)) continue;
    }
    kept.keep(entry.date, static_cast<std::uint32_t>(i));
  }
  Json records = Json::array();
  for (const std::uint32_t position : kept.window()) records.push(recordOf(index, position));
  return records;
}

Json getCapture(const Json& arguments, const LibraryIndex& index) {
  const auto id = textArgument(arguments, "id");
  const auto wanted = id ? Uuid::parse(*id) : std::nullopt;  // see getCapture over a Library
  if (wanted) {
    for (std::size_t i = 0; i < index.size(); ++i) {
      const LibraryIndex::Entry& entry = index.entry(i);
      if (!entry.trashed && entry.id == *wanted) return recordOf(index, i);
    }
  }
  index.requireIntact();  // a record lost to a file cut short is no answer
  throw Error::application(ApplicationErrorCode::notFound, "Capture not found");
}

}  // namespace

Json callQuery(std::string_view name, const Json& arguments, const LibraryIndex& index, QueryTextMatchers& matchers) {
  static const Json kNoArguments = Json::object();
  const Json& args = arguments.isObject() ? arguments : kNoArguments;
  Json answer;
  if (name == "search_captures") answer = searchCaptures(args, index, matchers);
  else if (name == "get_capture") answer = getCapture(args, index);
  else throw Error::application(ApplicationErrorCode::badRequest, "Unknown tool");
  index.requireIntact();
  return answer;
}

}  // namespace stowpad
