// The `stowpad` command: wires the arguments, the library-selection help and the
// library opener to CaptureAgent::run.
#include <cstdlib>
#include <iostream>
#include <memory>

#include "stowpad/agent/capture_agent.hpp"
#include "stowpad/platform/standard_output.hpp"

int main(int argc, char** argv) {
  std::ios::sync_with_stdio(false);
  const std::vector<std::string> arguments(argv + (argc > 0 ? 1 : 0), argv + argc);
  // The last library opened stays referenced here, so that a one-shot command does not
  // spend its last moments freeing every record: the process ends without it.
  static std::shared_ptr<const stowpad::Library> lastOpened;
  // Decided afresh on every call: the variable (even empty) wins over the default.
  const auto libraryRoot = [] {
    const char* chosen = std::getenv("STOWPAD_LIBRARY");
    return chosen != nullptr ? std::string(chosen) : stowpad::Library::defaultRoot();
  };
  const auto readLibrary = [&](stowpad::LibraryOpeningCaches* caches) {
    lastOpened.reset();
    lastOpened = stowpad::Library::openShared(libraryRoot(), caches);
    return lastOpened;
  };
  // `list`, `search` and `get` read only what they answer; the index too is left to
  // the end of the process.
  static std::shared_ptr<const stowpad::LibraryIndex> lastIndex;
  const auto readIndex = [&](stowpad::LibraryIndex::Texts texts) {
    lastIndex = std::make_shared<const stowpad::LibraryIndex>(stowpad::LibraryIndex::readExisting(libraryRoot(), texts));
    return lastIndex;
  };
  int status = stowpad::CaptureAgent::run(arguments, "STOWPAD_LIBRARY overrides the library directory.",
                                          readLibrary, {std::cin, std::cout, std::cerr}, readIndex);
  // An answer that could not be written is a failure, whatever the command.
  if (!stowpad::finishStandardOutput(std::cout, "stowpad", std::cerr)) status = 1;
  std::cerr.flush();
  std::_Exit(status);
}
