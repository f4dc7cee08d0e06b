// The `stowpad` command: wires the arguments, the library-selection help and the
// library opener to CaptureAgent::run.
#include <cstdlib>
#include <iostream>

#include "stowpad/capture_agent.hpp"

int main(int argc, char** argv) {
  std::ios::sync_with_stdio(false);
  const std::vector<std::string> arguments(argv + (argc > 0 ? 1 : 0), argv + argc);
  const auto readLibrary = [] {
    // Decided afresh on every call: the variable (even empty) wins over the default.
    const char* chosen = std::getenv("STOWPAD_LIBRARY");
    return stowpad::Library::readExisting(chosen != nullptr ? std::string(chosen) : stowpad::Library::defaultRoot());
  };
  return stowpad::CaptureAgent::run(arguments, "STOWPAD_LIBRARY overrides the library directory.", readLibrary,
                                    {std::cin, std::cout, std::cerr});
}
