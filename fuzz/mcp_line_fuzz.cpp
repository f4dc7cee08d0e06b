// One input through the MCP server loop (any number of lines) against a small
// library: every answer is one line of valid JSON-RPC, and no input crashes the loop
// or keeps it from answering.
#include <cstdint>
#include <sstream>
#include <string>

#include "fuzz_support.hpp"
#include "stowpad/agent/capture_agent.hpp"
#include "stowpad/platform/error.hpp"
#include "stowpad/platform/json.hpp"
#include "stowpad/store/library.hpp"

namespace {

const std::string& libraryRoot() {
  static const std::string root = [] {
    using namespace stowpad;
    const std::string path = fuzzing::scratchFolder() + "/library";
    Library library(path);
    library.addText("Passport renewal 2024 Rückblick", std::nullopt, std::nullopt, CaptureSource::manual,
                    CaptureOrigin::quickNote, Timestamp{700000000});
    library.addText("https://example.com/a/b", std::nullopt, std::nullopt, CaptureSource::automatic,
                    CaptureOrigin::clipboard, Timestamp{700000100});
    library.items()[0].favorite = true;
    library.items()[1].archived = true;
    library.items()[1].batch = Uuid::parse("B0000000-0000-4000-8000-000000000001");
    library.save();
    return path;
  }();
  return root;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace stowpad;
  const std::string& root = libraryRoot();
  std::istringstream in(std::string(reinterpret_cast<const char*>(data), size));
  std::ostringstream out;
  CaptureAgent::serve(
      [&](LibraryOpeningCaches* caches) { return std::make_shared<const Library>(Library::readExisting(root, caches)); },
      in, out);
  std::istringstream answers(out.str());
  for (std::string line; std::getline(answers, line);) {
    Json answer;
    try {
      answer = parseJson(line);
    } catch (const Error&) {
      fuzzing::require(false, "every answer is JSON");
    }
    fuzzing::require(answer.isObject() && answer.find("jsonrpc") != nullptr && answer.find("id") != nullptr,
                     "every answer is a JSON-RPC response");
  }
  return 0;
}
