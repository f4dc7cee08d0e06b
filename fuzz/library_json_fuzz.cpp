// library.json: decoding the records, writing them back, and opening a library folder
// that holds the bytes as its library.json. Any input may be refused with an Error;
// nothing may crash, hang or throw anything else, and what decodes must survive a
// round trip unchanged.
#include <cstdint>
#include <string>

#include "fuzz_support.hpp"
#include "stowpad/model/capture.hpp"
#include "stowpad/platform/error.hpp"
#include "stowpad/platform/file_system.hpp"
#include "stowpad/store/library.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace stowpad;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  std::optional<std::vector<Capture>> decoded;
  try {
    decoded = decodeCaptures(text);
  } catch (const Error&) {
  }
  if (!decoded) return 0;  // the opening reads with the same decoder
  const std::string encoded = encodeCaptures(*decoded);  // decoded values always encode
  fuzzing::require(decodeCaptures(encoded) == *decoded, "records survive a round trip");
  const std::string root = fuzzing::scratchFolder() + "/library";
  static const bool created = (fs::createDirectories(root), true);
  (void)created;
  fs::writeFileAtomically(root + "/library.json", text);
  try {
    const Library library(root, Library::Opening::existing);
    fuzzing::require(library.items() == *decoded, "an opened library holds the decoded records");
    for (const Capture& capture : library.items()) {
      fuzzing::require(library.checkedOwnedURL(capture).starts_with(fs::resolveLinks(root) + "/"),
                       "stored paths stay inside the library");
    }
  } catch (const Error&) {
  }
  return 0;
}
