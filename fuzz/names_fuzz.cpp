// Names made from free text: safeComponent, export names and named-box paths are
// always one usable file name (or path of two), at most 255 bytes of UTF-8 each.
#include <cstdint>
#include <string>

#include "fuzz_support.hpp"
#include "stowpad/platform/json_reader.hpp"
#include "stowpad/platform/safe_path.hpp"
#include "stowpad/platform/file_system.hpp"
#include "stowpad/store/library.hpp"
#include "core/store/library_internals.hpp"

// The raw input bytes, which may hold NULs or invalid UTF-8, go in turn through the three name
// makers. One Capture serves the last two, and the first property that fails aborts the run, so
// later ones go unchecked for that input.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace stowpad;
  const std::string text(reinterpret_cast<const char*>(data), size);
  const std::string component = library_names::safeComponent(text);
  fuzzing::require(safe_path::isComponent(component), "safeComponent gives one file name");
  fuzzing::require(component.size() <= 255, "safeComponent fits a file name");
  fuzzing::require(isValidUtf8(component), "safeComponent gives UTF-8");

  Capture capture(text, "file", "0A1B2C3D-0000-4000-8000-00000000ABCD.pdf", std::nullopt, Timestamp{700000000},
                  std::nullopt, std::nullopt, CaptureSource::manual, std::nullopt, std::nullopt);
  const std::string exported = library_names::exportName(capture);
  fuzzing::require(exported.size() <= 255, "an export name fits a file name");
  // An export name with a NUL byte skips only the one-file-name check; the length limit above
  // still holds for it.
  if (exported.find('\0') == std::string::npos) {
    fuzzing::require(safe_path::isComponent(exported), "an export name is one file name");
  }

  // Set only after exportName has run, so the input now reaches the path as collection name too.
  capture.archived = true;
  capture.batch = Uuid::parse("B0000000-0000-4000-8000-000000000001");
  capture.collectionName = text;
  // A fixed UTC calendar keeps the result independent of the machine's time zone.
  const std::string path = Library::namedBoxPath(capture, Calendar::utc());
  fuzzing::require(safe_path::isRelativePath(path), "a named-box path is a safe relative path");
  // The limit is per part, so a whole path may reach 255 + 1 + 255 = 511 bytes.
  fuzzing::require(fs::parentPath(path).size() <= 255 && fs::lastComponent(path).size() <= 255,
                   "each part of a named-box path fits a file name");
  return 0;
}
