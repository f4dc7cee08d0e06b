// Runs stowpadctl as a separate process, as a shell would, and collects its output.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "support/process.hpp"

namespace stowpad::testing {

using CtlOutcome = ProcessOutcome;

// Runs stowpadctl with `arguments`; standard output and error go through files in `scratch`.
inline CtlOutcome runStowpadctl(std::vector<std::string> arguments, const std::string& scratch) {
  arguments.insert(arguments.begin(), STOWPADCTL_PATH);
  return runProcess(std::move(arguments), scratch);
}

}  // namespace stowpad::testing
