// The MCP server: JSON-RPC 2.0, one message per line on the given streams.
// Strictly sequential; every answer is flushed before the next line is read.
#include <malloc.h>

#include <istream>
#include <new>
#include <ostream>

#include "capture_queries.hpp"
#include "server_caches.hpp"
#include "stowpad/agent/capture_agent.hpp"
#include "stowpad/platform/error.hpp"
#include "stowpad/text/unicode_text.hpp"

namespace stowpad {

namespace {

constexpr std::string_view kProtocolVersion = "2024-11-05";
// A line longer than this cannot be a request of ours; it is read to its end and
// answered with a parse error instead of being held in memory.
constexpr std::size_t kMaxLineBytes = 64u << 20;

// Reads one line without its terminator ("\n", or "\r\n"). False at end of input.
bool readLine(std::istream& in, std::string& line, bool& tooLong) {
  line.clear();
  tooLong = false;
  bool any = false;
  char buffer[1 << 16];
  auto keep = [&](std::streamsize count) {
    if (tooLong || line.size() + static_cast<std::size_t>(count) > kMaxLineBytes) {
      tooLong = true;
      line.clear();
      return;
    }
    line.append(buffer, static_cast<std::size_t>(count));
  };
  for (;;) {
    in.getline(buffer, sizeof buffer);
    const std::streamsize got = in.gcount();
    if (in.bad()) return any;
    if (in.eof()) {
      keep(got);
      any = any || got > 0;
      break;
    }
    if (in.fail()) {  // the buffer filled before the end of the line
      keep(got);
      any = true;
      in.clear();
      continue;
    }
    keep(got - 1);  // the line feed was taken but not stored
    any = true;
    break;
  }
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return any;
}

Json stringSchema() { return Json(Json::Object{{"type", "string"}}); }

Json enumSchema(std::vector<std::string_view> values) {
  Json::Array list;
  for (const auto value : values) list.emplace_back(value);
  return Json(Json::Object{{"type", "string"}, {"enum", Json(std::move(list))}});
}

Json describedString(std::string_view description) {
  return Json(Json::Object{{"type", "string"}, {"description", description}});
}

const Json& toolDefinitions() {
  static const Json tools = [] {
    std::vector<std::string_view> categories;
    for (const auto category : kAllCaptureCategories) categories.push_back(rawValue(category));
    Json searchProperties(Json::Object{
        {"query", stringSchema()},
        {"kind", stringSchema()},
        {"source", enumSchema({"manual", "automatic"})},
        {"category", enumSchema(categories)},
        {"favoritesOnly", Json(Json::Object{{"type", "boolean"}})},
        {"limit", Json(Json::Object{{"type", "integer"}})},
        {"offset", Json(Json::Object{{"type", "integer"}})},
        {"batch", stringSchema()},
        {"recordID", stringSchema()},
        {"since", describedString("Inclusive ISO 8601 date")},
        {"until", describedString("Exclusive ISO 8601 date")},
    });
    Json search(Json::Object{
        {"name", "search_captures"},
        {"description", "Search locally saved Stowpad materials. Returns metadata, copied original path and text. Read only."},
        {"inputSchema", Json(Json::Object{{"type", "object"}, {"properties", std::move(searchProperties)}})},
    });
    Json get(Json::Object{
        {"name", "get_capture"},
        {"description", "Get a capture by ID, including original path, text and recording association. Read only."},
        {"inputSchema", Json(Json::Object{{"type", "object"},
                                          {"properties", Json(Json::Object{{"id", stringSchema()}})},
                                          {"required", Json(Json::Array{"id"})}})},
    });
    return Json(Json::Object{{"tools", Json(Json::Array{std::move(search), std::move(get)})}});
  }();
  return tools;
}

Json initializeResult() {
  return Json(Json::Object{
      {"protocolVersion", kProtocolVersion},
      {"capabilities", Json(Json::Object{{"tools", Json::object()}})},
      {"serverInfo", Json(Json::Object{{"name", "Stowpad"}, {"version", CaptureAgent::applicationVersion()}})},
  });
}

Json textContent(std::string text) {
  return Json(Json::Array{Json(Json::Object{{"type", "text"}, {"text", std::move(text)}})});
}

Json toolsCall(const Json& request, const CaptureAgent::ReadLibrary& readLibrary, ServerCaches& caches) {
  static const Json kEmpty = Json::object();
  const Json* params = request.find("params");
  const Json& paramsObject = params != nullptr && params->isObject() ? *params : kEmpty;
  const Json* name = paramsObject.find("name");
  const std::string toolName = name != nullptr && name->isString() ? *name->stringValue() : std::string();
  const Json* arguments = paramsObject.find("arguments");
  const Json& argumentsObject = arguments != nullptr && arguments->isObject() ? *arguments : kEmpty;
  std::optional<std::size_t> records;  // known once the library is open
  try {
    // The library is opened before the tool name is looked at.
    const std::shared_ptr<const Library> library = readLibrary(&caches.opening);
    records = library->items().size();
    const auto key = AnswerCache::key(toolName, argumentsObject, text::currentLocaleId());
    if (key) {
      if (const std::string* known = caches.answers.find(library, *key)) {
        return Json(Json::Object{{"content", textContent(*known)}});
      }
    }
    // The opener hands out a library object again only while it has not changed.
    caches.matchers.bindLibrary(library);
    const Json answer = callQuery(toolName, argumentsObject, *library, caches.matchers);
    std::string text = CaptureAgent::data(answer);
    if (key) caches.answers.keep(library, *key, text);
    return Json(Json::Object{{"content", textContent(std::move(text))}});
  } catch (const std::bad_alloc&) {
    // The opening says so itself when it is the one that ran out.
    return Json(Json::Object{
        {"isError", true},
        {"content", textContent(CaptureAgent::outOfMemory(toolName, records))}});
  } catch (const std::exception& error) {
    return Json(Json::Object{{"isError", true}, {"content", textContent(error.what())}});
  }
}

Json response(const Json& id, Json result) {
  return Json(Json::Object{{"id", id}, {"jsonrpc", "2.0"}, {"result", std::move(result)}});
}

Json errorResponse(const Json& id, int code, std::string_view message) {
  return Json(Json::Object{
      {"error", Json(Json::Object{{"code", code}, {"message", message}})}, {"id", id}, {"jsonrpc", "2.0"}});
}

// The answer to one line, or nothing when the line asks for none.
std::optional<Json> handleLine(const std::string& line, bool tooLong, const CaptureAgent::ReadLibrary& readLibrary,
                               ServerCaches& caches) {
  Json message;
  try {
    if (tooLong) throw Error::json("line too long");
    message = parseJson(line);
  } catch (const std::bad_alloc&) {
    return errorResponse(Json(), -32603, "Not enough memory to read a request of " + std::to_string(line.size()) + " bytes");
  } catch (const std::exception&) {  // malformed text
    return errorResponse(Json(), -32700, "Parse error");
  }
  if (!message.isObject() && !message.isArray()) return errorResponse(Json(), -32700, "Parse error");
  if (!message.isObject()) return std::nullopt;  // batches are not served
  const Json* method = message.find("method");
  const Json* id = message.find("id");
  if (method == nullptr || !method->isString() || id == nullptr) return std::nullopt;  // notifications

  const std::string& name = *method->stringValue();
  if (name == "initialize") return response(*id, initializeResult());
  if (name == "ping") return response(*id, Json::object());
  if (name == "tools/list") return response(*id, toolDefinitions());
  if (name == "tools/call") return response(*id, toolsCall(message, readLibrary, caches));
  return errorResponse(*id, -32601, "Method not found");
}

}  // namespace

ServerCaches::ServerCaches(std::shared_ptr<text::LocaleCollation> collation)
    : matchers(QueryTextMatchers::Answers::remember, std::move(collation)) {
  // Every tool call reopens the library: keep the memory of the last opening in the
  // heap rather than handing it back to the system and faulting it in again. The
  // allocator's settings are the process's own; only the server process sets them.
  // Measured at 10k records with each trick left out in turn (same run, machine at
  // load 7): within that run's noise. Kept because every call frees and allocates
  // all the library's records again, and fresh pages cost a fault each here.
  ::mallopt(M_MMAP_THRESHOLD, 32 << 20);
  ::mallopt(M_TRIM_THRESHOLD, 256 << 20);
}

bool CaptureAgent::serve(const ReadLibrary& readLibrary, std::istream& in, std::ostream& out) {
  ServerCaches caches;
  return serve(readLibrary, in, out, caches);
}

bool CaptureAgent::serve(const ReadLibrary& readLibrary, std::istream& in, std::ostream& out, ServerCaches& caches) {
  std::string line;
  bool tooLong = false;
  while (readLine(in, line, tooLong)) {
    std::optional<Json> answer;
    try {
      answer = handleLine(line, tooLong, readLibrary, caches);
    } catch (const std::exception&) {
      // Only running out of memory gets here; the server stays up for the next line.
    }
    if (!answer) continue;
    output(*answer, out);
    // Nobody reads the answers any more: stop rather than work for nothing.
    if (!out) return false;
  }
  return true;
}

}  // namespace stowpad
