// Runs stowpadctl as a separate process, as a shell would, and collects its output.
#pragma once

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "support/temp_dir.hpp"

extern char** environ;

namespace stowpad::testing {

struct CtlOutcome {
  int status;
  std::string out;
  std::string err;
};

// Runs stowpadctl with `arguments`; standard output and error go through files in
// `scratch`, standard input comes from the file `input` when one is named.
inline CtlOutcome runStowpadctl(std::vector<std::string> arguments, const std::string& scratch,
                                const std::string& input = {}) {
  arguments.insert(arguments.begin(), STOWPADCTL_PATH);
  std::vector<char*> argv;
  for (auto& argument : arguments) argv.push_back(argument.data());
  argv.push_back(nullptr);
  const std::string outPath = scratch + "/ctl-stdout";
  const std::string errPath = scratch + "/ctl-stderr";
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (!input.empty()) posix_spawn_file_actions_addopen(&actions, 0, input.c_str(), O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_addopen(&actions, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  pid_t pid = 0;
  const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) return {-1, "", "spawn failed"};
  int status = 0;
  ::waitpid(pid, &status, 0);
  return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, readText(outPath), readText(errPath)};
}

}  // namespace stowpad::testing
