// Runs stowpadctl as a separate process, as a shell would, and collects its output.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "support/process.hpp"

namespace stowpad::testing {

using CtlOutcome = ProcessOutcome;

// Runs stowpadctl with `arguments`; standard output and error go through files in
// `scratch`, standard input comes from the file `input` when one is named.
inline CtlOutcome runStowpadctl(std::vector<std::string> arguments, const std::string& scratch,
                                const std::string& input = {}) {
  std::vector<std::string> command;
  command.reserve(arguments.size() + 1);
  command.emplace_back(STOWPADCTL_PATH);
  for (std::string& argument : arguments) command.push_back(std::move(argument));
  return runProcess(std::move(command), scratch, {}, input);
}

}  // namespace stowpad::testing
