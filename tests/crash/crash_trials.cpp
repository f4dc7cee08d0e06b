// stowpad-crash-trials: runs each mutating stowpadctl operation in a child process and
// kills it with SIGKILL at a random moment, then checks the invariants of
// crash_invariants.hpp on what it left. Each operation first runs once to its end
// (which is checked too and measures how long it takes); each trial then kills it
// after a delay drawn uniformly from zero to 1.2 times that duration.
//
//   stowpad-crash-trials [--trials N] [--seed S] [--only TEXT] [--stowpadctl PATH]
//                        [--commands A,B,...] [--work DIR] [--keep] [--small]
//
// --stowpadctl names another writer that takes stowpadctl's arguments for the
// commands listed by --commands (the operations of other commands are left out).
//
// Prints one line per operation and a summary; exits 1 when any invariant broke
// (the folders of those trials are kept with --keep).
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <fmt/format.h>

#include "crash_fixture.hpp"
#include "crash_invariants.hpp"
#include "stowpad/platform/file_system.hpp"

extern char** environ;

namespace stowpad::crash {
namespace {

struct Options {
  int trials = 1000;
  unsigned seed = 20240505;
  std::string only;
  std::string stowpadctl = STOWPADCTL_PATH;
  std::set<std::string> commands;  // empty: every operation
  std::string work;
  bool keep = false;
  Size size = Size::large;
};

struct Run {
  bool killed = false;  // by our SIGKILL, rather than ending by itself
  int status = 0;       // exit status when it ended by itself
  double seconds = 0;
};

// Runs stowpadctl on the trial's library; kills it after `killAfter` unless negative.
Run runOperation(const Options& options, const std::string& trial, const Operation& operation, double killAfter) {
  std::vector<std::string> arguments{options.stowpadctl, "--library", trial + "/library", "--tz", "UTC"};
  arguments.insert(arguments.end(), operation.arguments.begin(), operation.arguments.end());
  std::vector<char*> argv;
  for (auto& argument : arguments) argv.push_back(argument.data());
  argv.push_back(nullptr);
  std::vector<std::string> variables{"XDG_DATA_HOME=" + trial + "/data", "ASAN_OPTIONS=detect_leaks=0"};
  for (char** variable = environ; *variable != nullptr; ++variable) {
    const std::string text = *variable;
    if (!text.starts_with("XDG_DATA_HOME=") && !text.starts_with("ASAN_OPTIONS=")) variables.push_back(text);
  }
  std::vector<char*> envp;
  for (auto& variable : variables) envp.push_back(variable.data());
  envp.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, (trial + "/stdout").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_addopen(&actions, 2, (trial + "/stderr").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  const auto start = std::chrono::steady_clock::now();
  pid_t pid = 0;
  if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data()) != 0) {
    posix_spawn_file_actions_destroy(&actions);
    throw std::runtime_error("cannot start " + options.stowpadctl);
  }
  posix_spawn_file_actions_destroy(&actions);
  if (killAfter >= 0) {
    std::this_thread::sleep_for(std::chrono::duration<double>(killAfter));
    ::kill(pid, SIGKILL);
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  Run run;
  run.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  run.killed = WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
  run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return run;
}

std::string readAll(const std::string& path) {
  try {
    return std::string(fs::readFile(path, 1 << 20).view());
  } catch (const std::exception&) {
    return {};
  }
}

struct Tally {
  int trials = 0;
  int killed = 0;
  int broken = 0;
};

// One trial: a fresh copy of the fixture, the operation (killed or not), the check.
bool trial(const Options& options, const Fixture& fixture, const Operation& operation, const Before& before,
           const std::string& folder, double killAfter, Tally& tally, double* seconds) {
  fs::copyTree(fixture.folder, folder);
  const Run run = runOperation(options, folder, operation, killAfter);
  if (seconds != nullptr) *seconds = run.seconds;
  ++tally.trials;
  tally.killed += run.killed ? 1 : 0;
  std::vector<std::string> broken;
  if (!run.killed && run.status != 0) broken.push_back("exited with " + std::to_string(run.status) + ": " + readAll(folder + "/stderr"));
  for (std::string& problem : verify(folder, operation, before)) broken.push_back(std::move(problem));
  if (broken.empty()) {
    fs::removeItem(folder);
    return true;
  }
  ++tally.broken;
  std::fprintf(stderr, "%s, killed after %.1f ms (%s):\n", operation.name.c_str(), killAfter * 1000,
               options.keep ? folder.c_str() : "folder removed");
  for (const std::string& problem : broken) std::fprintf(stderr, "  %s\n", problem.c_str());
  if (!options.keep) fs::removeItem(folder);
  return false;
}

// The command word of an operation's arguments (past global options such as --now).
std::string commandOf(const Operation& operation) {
  // Each global option takes a value: the words go in pairs until the command.
  for (std::size_t i = 0; i < operation.arguments.size(); i += 2) {
    if (!operation.arguments[i].starts_with("--")) return operation.arguments[i];
  }
  return {};
}

Options parse(int argc, char** argv) {
  Options options;
  for (int i = 1; i < argc; ++i) {
    const std::string option = argv[i];
    const auto value = [&]() -> std::string {
      if (i + 1 >= argc) throw std::runtime_error(option + " needs a value");
      return argv[++i];
    };
    if (option == "--trials") options.trials = std::stoi(value());
    else if (option == "--seed") options.seed = static_cast<unsigned>(std::stoul(value()));
    else if (option == "--only") options.only = value();
    else if (option == "--stowpadctl") options.stowpadctl = value();
    else if (option == "--commands") {
      const std::string list = value();
      for (std::size_t start = 0, end; start <= list.size(); start = end + 1) {
        end = std::min(list.find(',', start), list.size());
        if (end > start) options.commands.insert(list.substr(start, end - start));
      }
    }
    else if (option == "--work") options.work = value();
    else if (option == "--keep") options.keep = true;
    else if (option == "--small") options.size = Size::small;
    else throw std::runtime_error("unknown option " + option);
  }
  return options;
}

int runAll(const Options& options) {
  std::string work = options.work;
  if (work.empty()) {
    std::string pattern = "/tmp/stowpad-crash-XXXXXX";
    if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("cannot make a work folder");
    work = pattern;
  }
  std::mt19937 random(options.seed);
  Tally total;
  int operationNumber = 0;
  const auto started = std::chrono::steady_clock::now();
  for (const Layout layout : {Layout::flat, Layout::named, Layout::dirty}) {
    const Fixture fixture = buildFixture(layout, fmt::format("{}/fixture-{}", work, layoutName(layout)), options.size);
    for (const Operation& operation : operationsOn(fixture)) {
      if (!options.only.empty() && operation.name.find(options.only) == std::string::npos) continue;
      if (!options.commands.empty() && !options.commands.contains(commandOf(operation))) continue;
      const Before before = examine(fixture, operation);
      Tally tally;
      double duration = 0;
      ++operationNumber;
      trial(options, fixture, operation, before, fmt::format("{}/{}-end", work, operationNumber), -1, tally, &duration);
      std::uniform_real_distribution<double> delay(0, duration * 1.2);
      for (int n = 0; n < options.trials; ++n) {
        trial(options, fixture, operation, before, fmt::format("{}/{}-{}", work, operationNumber, n), delay(random),
              tally, nullptr);
      }
      std::printf("%-34s %5d trials %5d killed  %4.0f ms to finish  %d broken\n", operation.name.c_str(), tally.trials,
                  tally.killed, duration * 1000, tally.broken);
      std::fflush(stdout);
      total.trials += tally.trials;
      total.killed += tally.killed;
      total.broken += tally.broken;
    }
    fs::removeItem(fixture.folder);
  }
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  std::printf("%d trials, %d killed, %d with a broken invariant, in %.0f s\n", total.trials, total.killed, total.broken,
              seconds);
  if (options.work.empty() && (total.broken == 0 || !options.keep)) {
    try {
      fs::removeItem(work);
    } catch (const std::exception&) {
    }
  }
  return total.broken == 0 ? 0 : 1;
}

}  // namespace
}  // namespace stowpad::crash

int main(int argc, char** argv) {
  // The writers it kills must not publish the trial libraries into the user's widget.
  ::setenv("STOWPAD_NO_SNAPSHOT", "1", 1);
  try {
    return stowpad::crash::runAll(stowpad::crash::parse(argc, argv));
  } catch (const std::exception& error) {
    std::fprintf(stderr, "stowpad-crash-trials: %s\n", error.what());
    return 2;
  }
}
