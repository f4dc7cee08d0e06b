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
  std::vector<std::string> command;
  command.reserve(arguments.size() + 1);
  command.emplace_back(STOWPADCTL_PATH);
  for (std::string& argument : arguments) command.push_back(std::move(argument));
  return runProcess(std::move(command), scratch);
}

}  // namespace stowpad::testing
