// CaptureAgent::run: command dispatch, and the writing of JSON answers.
#include <new>
#include <ostream>

#include "capture_queries.hpp"
#include "stowpad/build_settings.hpp"
#include "stowpad/agent/capture_agent.hpp"
#include "stowpad/platform/error.hpp"

namespace stowpad {

namespace {

void printUsage(const std::optional<std::string>& librarySelectionHelp, std::ostream& out) {
  out << "Stowpad: stowpad list | search <text> | get <id> | mcp\n";
  out << "Read-only local access.";
  if (librarySelectionHelp) out << ' ' << *librarySelectionHelp;
  out << '\n' << std::flush;
}

// Starting at or past the end gives an empty string, so a bare "stowpad list" becomes an empty
// query; {"search", "red", "box"} from 1 gives "red box".
std::string joined(const std::vector<std::string>& words, std::size_t from) {
  std::string text;
  for (std::size_t i = from; i < words.size(); ++i) {
    if (i > from) text.push_back(' ');
    text.append(words[i]);
  }
  return text;
}

}  // namespace

// Returns the process exit status: 0 after an answer or the usage text, which an unknown command
// also gets, and 1 after a failure, whose message goes to the error stream.
int CaptureAgent::run(const std::vector<std::string>& arguments, const std::optional<std::string>& librarySelectionHelp,
                      const ReadLibrary& readLibrary, Streams streams, const ReadIndex& readIndex) {
  if (arguments.empty()) {
    printUsage(librarySelectionHelp, streams.out);
    return 0;
  }
  const std::string& command = arguments.front();
  // Handled ahead of the try block, so an exception that leaves serve reaches the caller instead
  // of becoming a message here.
  if (command == "mcp") return serve(readLibrary, streams.in, streams.out) ? 0 : 1;
  std::string query;
  Json queryArguments = Json::object();
  if (command == "list" || command == "search") {
    query = "search_captures";
    queryArguments.set("query", joined(arguments, 1));
  } else if (command == "get") {
    query = "get_capture";
    // A missing id is passed on as empty text and left to the query to answer; words after the id
    // are ignored.
    queryArguments.set("id", arguments.size() > 1 ? arguments[1] : std::string());
  } else {
    printUsage(librarySelectionHelp, streams.out);
    return 0;
  }
  // Declared outside the try so that the out-of-memory handler can tell a failed opening (still
  // empty) from a failed query.
  std::optional<std::size_t> records;  // known once the library is open
  try {
    if (readIndex) {
      // The dereference relies on "query" having been set above for this query name; the && keeps
      // "get" from reaching it.
      const bool textSearch = query == "search_captures" && !queryArguments.find("query")->stringValue()->empty();
      const std::shared_ptr<const LibraryIndex> index =
          readIndex(textSearch ? LibraryIndex::Texts::keep : LibraryIndex::Texts::skip);
      records = index->size();
      QueryTextMatchers matchers;
      // The answer is complete before output starts writing, so a query that throws leaves
      // standard output empty.
      output(callQuery(query, queryArguments, *index, matchers), streams.out);
      return 0;
    }
    const std::shared_ptr<const Library> library = readLibrary(nullptr);
    records = library->items().size();
    output(call(query, queryArguments, *library), streams.out);
    return 0;
  } catch (const std::bad_alloc&) {
    // Named as the user typed it; the query names are the MCP server's words.
    streams.err << outOfMemory("stowpad " + command, records) << '\n' << std::flush;
    return 1;
  } catch (const std::exception& error) {
    // std::bad_alloc is also a std::exception, so this handler must stay after the more specific
    // one.
    streams.err << error.what() << '\n' << std::flush;
    return 1;
  }
}

std::string CaptureAgent::outOfMemory(std::string_view query, std::optional<std::size_t> records) {
  const std::string_view what = query.empty() ? std::string_view("the request") : query;
  if (!records) return "Not enough memory to open the library for " + std::string(what) + ".";
  return "Not enough memory to answer " + std::string(what) + " over a library of " + std::to_string(*records) +
         " records.";
}

// Only Error turns into "null"; running out of memory while writing passes through to the handler
// in run.
std::string CaptureAgent::data(const Json& value) {
  try {
    return writeJson(value, JsonKeyOrder::sorted);
  } catch (const Error&) {
    return "null";
  }
}

void CaptureAgent::output(const Json& value, std::ostream& out) {
  out << data(value) << '\n' << std::flush;
}

const std::string& CaptureAgent::applicationVersion() {
  static const std::string version = build::kShortVersion[0] != '\0' ? build::kShortVersion : "development";
  return version;
}

}  // namespace stowpad
