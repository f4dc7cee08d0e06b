// One input through the MCP server loop (any number of lines) against a small
// library: every answer is one line of valid JSON-RPC, and no input crashes the loop
// or keeps it from answering.
//
// Each input gets caches of its own, as a fresh server would, so that its answers
// depend on it alone. Only what no input can change is kept for the whole run: the
// library, opened once (it never changes; opening it is the library_json target's
// work), and the facts of the locale's collation that every query shares.
#include <cstdint>
#include <sstream>
#include <string>

#include "agent/server_caches.hpp"
#include "fuzz_support.hpp"
#include "stowpad/agent/capture_agent.hpp"
#include "stowpad/platform/error.hpp"
#include "stowpad/platform/json_reader.hpp"
#include "core/store/library_internals.hpp"
#include "stowpad/store/library.hpp"
#include "core/store/library_internals.hpp"
#include "stowpad/text/unicode_text.hpp"

namespace {

std::shared_ptr<const stowpad::Library> openLibrary() {
  static const std::shared_ptr<const stowpad::Library> opened = [] {
    using namespace stowpad;
    const std::string path = fuzzing::scratchFolder() + "/library";
    Library library(path);
    library.addText("Passport renewal 2024 Rückblick", std::nullopt, std::nullopt, CaptureSource::manual,
                    CaptureOrigin::quickNote, Timestamp{700000000});
    library.addText("https://example.com/a/b", std::nullopt, std::nullopt, CaptureSource::automatic,
                    CaptureOrigin::clipboard, Timestamp{700000100});
    // Ids the seeds know, so that get_capture finds them.
    LibraryInternals::records(library)[0].id = *Uuid::parse("A0000000-0000-4000-8000-000000000001");
    LibraryInternals::records(library)[1].id = *Uuid::parse("A0000000-0000-4000-8000-000000000002");
    LibraryInternals::records(library)[0].favorite = true;
    LibraryInternals::records(library)[1].archived = true;
    LibraryInternals::records(library)[1].batch = Uuid::parse("B0000000-0000-4000-8000-000000000001");
    library.save();
    return std::make_shared<const Library>(Library(path, Library::Opening::existing));
  }();
  return opened;
}

// Whether `line` is one JSON object with the members "jsonrpc" and "id"; throws when
// it is not JSON. Read without building a tree, which took about half as long.
bool isResponse(std::string_view line) {
  stowpad::JsonReader reader(line);
  if (reader.peek() != stowpad::JsonReader::Kind::object) {
    reader.skipValue();
    reader.finish();
    return false;
  }
  bool jsonrpc = false;
  bool id = false;
  std::string key;
  reader.beginObject();
  while (reader.nextKey(key)) {
    jsonrpc = jsonrpc || key == "jsonrpc";
    id = id || key == "id";
    reader.skipValue();
  }
  reader.finish();
  return jsonrpc && id;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace stowpad;
  static const auto collation = std::make_shared<text::LocaleCollation>(text::currentLocaleId());
  std::istringstream in(std::string(reinterpret_cast<const char*>(data), size));
  std::ostringstream out;
  ServerCaches caches(collation);
  CaptureAgent::serve([](LibraryOpeningCaches*) { return openLibrary(); }, in, out, caches);
  std::istringstream answers(out.str());
  for (std::string line; std::getline(answers, line);) {
    bool response = false;
    try {
      response = isResponse(line);
    } catch (const Error&) {
      fuzzing::require(false, "every answer is JSON");
    }
    fuzzing::require(response, "every answer is a JSON-RPC response");
  }
  return 0;
}
