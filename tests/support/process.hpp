// Runs a program as a separate process with extra environment variables and collects
// its exit status, standard output and standard error. Safe to call from several
// threads at once (each call uses its own output files in `scratch`).
#pragma once

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <map>
#include <string>
#include <vector>

#include "support/temp_dir.hpp"

extern char** environ;

namespace stowpad::testing {

struct ProcessOutcome {
  int status;  // the exit status, or -1 when the process did not exit by itself
  std::string out;
  std::string err;
};

// `arguments[0]` is the program's path. `environment` adds to (or replaces in) this
// process's environment; standard input comes from the file `input` when one is named.
inline ProcessOutcome runProcess(std::vector<std::string> arguments, const std::string& scratch,
                                 const std::map<std::string, std::string>& environment = {},
                                 const std::string& input = {}) {
  static std::atomic<unsigned> serial{0};
  const std::string stem = scratch + "/process-" + std::to_string(::getpid()) + "-" + std::to_string(serial++);
  const std::string outPath = stem + ".out";
  const std::string errPath = stem + ".err";
  std::vector<char*> argv;
  for (auto& argument : arguments) argv.push_back(argument.data());
  argv.push_back(nullptr);
  std::vector<std::string> variables;
  for (char** variable = environ; *variable != nullptr; ++variable) {
    const std::string text = *variable;
    if (environment.count(text.substr(0, text.find('='))) == 0) variables.push_back(text);
  }
  for (const auto& [name, value] : environment) variables.push_back(name + "=" + value);
  std::vector<char*> envp;
  for (auto& variable : variables) envp.push_back(variable.data());
  envp.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (!input.empty()) posix_spawn_file_actions_addopen(&actions, 0, input.c_str(), O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_addopen(&actions, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  pid_t pid = 0;
  const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) return {-1, "", "spawn failed"};
  int status = 0;
  ::waitpid(pid, &status, 0);
  ProcessOutcome outcome{WIFEXITED(status) ? WEXITSTATUS(status) : -1, readFile(outPath), readFile(errPath)};
  ::unlink(outPath.c_str());
  ::unlink(errPath.c_str());
  return outcome;
}

}  // namespace stowpad::testing
