// stowpadctl: a command-line stand-in for the application that writes a library.
// Each command prints one line of JSON. Exit status: 0 done, 1 the operation
// failed (its description on standard error), 2 the command line is wrong (a
// one-line message and a hint to --help on standard error).
#include <cstdlib>
#include <iostream>
#include <new>

#include "ctl_context.hpp"
#include "ctl_help.hpp"
#include "ctl_suggest.hpp"
#include "stowpad/platform/error.hpp"
#include "stowpad/platform/standard_output.hpp"

namespace {

using namespace stowpad;

constexpr int kFailed = 1;
constexpr int kWrongUsage = 2;

// Every command of stowpadctl, with its help.
ctl::CommandTable allCommands() {
  ctl::CommandTable commands;
  ctl::addIngestCommands(commands);
  ctl::addCollectionCommands(commands);
  ctl::addFavoriteCommands(commands);
  ctl::addTrashCommands(commands);
  ctl::addSearchCommands(commands);
  ctl::addRelocationCommands(commands);
  ctl::addSnapshotCommands(commands);
  ctl::addBackupCommands(commands);
  ctl::addCheckCommands(commands);
  return commands;
}

bool isHelpFlag(const std::string& word) { return word == "--help" || word == "-h"; }

// True when a command's own words ask for its help (before any "--").
bool asksForHelp(const std::vector<std::string>& words) {
  for (const std::string& word : words) {
    if (word == "--") return false;
    if (isHelpFlag(word)) return true;
  }
  return false;
}

int wrongUsage(const std::string& message, const std::string& helpCommand) {
  std::cerr << "stowpadctl: " << message << '\n'
            << "Try '" << helpCommand << "' for more information.\n";
  return kWrongUsage;
}

// The status of a run that wrote to standard output: `status`, or 1 (reported)
// when what it wrote did not get out.
int finish(int status) {
  if (!finishStandardOutput(std::cout, "stowpadctl", std::cerr)) return kFailed;
  return status;
}

// Reads the global options into `context`; returns the index of the command word.
// --help and --version are answered here: `done` then holds the exit status.
std::size_t readGlobalOptions(const std::vector<std::string>& words, const ctl::CommandTable& commands,
                              ctl::Context& context, std::optional<int>& done) {
  std::size_t at = 0;
  std::optional<std::string> zone;
  for (; at < words.size() && words[at].starts_with("-"); ++at) {
    const std::string& option = words[at];
    if (isHelpFlag(option) || option == "--version") {
      if (option == "--version") ctl::printVersion(std::cout);
      else ctl::printOverview(commands, std::cout);
      done = finish(0);
      return at;
    }
    if (option == "--no-snapshot") {
      context.republish = false;
      continue;
    }
    if (option != "--library" && option != "--tz" && option != "--now") {
      throw ctl::UsageError{"unknown option " + option +
                            ctl::didYouMean(option, {"--library", "--tz", "--now", "--no-snapshot", "--help", "--version"})};
    }
    if (at + 1 >= words.size()) throw ctl::UsageError{"option " + option + " needs a value"};
    const std::string& value = words[++at];
    if (option == "--library") context.libraryRoot = value;
    else if (option == "--tz") zone = value;
    else context.now = ctl::parseTime(value);
  }
  if (at >= words.size()) throw ctl::UsageError{"no command given"};
  try {
    // A zone given is checked now, so that a wrong one is a usage error whatever the command.
    if (zone) context.setCalendar(Calendar::zone(*zone));
  } catch (const Error& error) {
    throw ctl::UsageError{"--tz: " + error.description()};
  }
  return at;
}

std::vector<std::string> names(const ctl::CommandTable& commands) {
  std::vector<std::string> list{"help"};
  for (const auto& [name, command] : commands) list.push_back(name);
  return list;
}

// help [COMMAND]: the overview, or one command's help.
int help(const std::vector<std::string>& words, const ctl::CommandTable& commands) {
  if (words.empty()) {
    ctl::printOverview(commands, std::cout);
    return finish(0);
  }
  if (words.size() > 1) throw ctl::UsageError{"help takes one command"};
  const auto asked = commands.find(words[0]);
  if (asked == commands.end()) throw ctl::UsageError{"no help for " + words[0] + ctl::didYouMean(words[0], names(commands))};
  ctl::printCommandHelp(asked->first, asked->second, std::cout);
  return finish(0);
}

// Runs one command line; `commandName` is set once the command is known, for the
// messages of the failures main() reports.
int run(int argc, char** argv, std::string& commandName) {
  const std::vector<std::string> words =
      ctl::splitOptionValues(std::vector<std::string>(argv + (argc > 0 ? 1 : 0), argv + argc));
  ctl::Context context(std::cout);
  const ctl::CommandTable commands = allCommands();
  std::optional<int> done;
  const std::size_t at = readGlobalOptions(words, commands, context, done);
  if (done) return *done;
  const std::vector<std::string> rest(words.begin() + static_cast<std::ptrdiff_t>(at) + 1, words.end());
  if (words[at] == "help") return help(rest, commands);
  const auto command = commands.find(words[at]);
  if (command == commands.end()) {
    throw ctl::UsageError{"unknown command " + words[at] + ctl::didYouMean(words[at], names(commands))};
  }
  commandName = command->first;
  if (asksForHelp(rest)) {
    ctl::printCommandHelp(command->first, command->second, std::cout);
    return finish(0);
  }
  try {
    command->second(context, rest);
  } catch (...) {
    // What a failing command changed before it failed (the first files of several)
    // is saved: the widget shows it too.
    if (context.changed) ctl::republishSnapshot(context);
    throw;
  }
  if (context.changed) ctl::republishSnapshot(context);
  return finish(context.status);
}

}  // namespace

int main(int argc, char** argv) {
  std::string commandName;
  try {
    return run(argc, argv, commandName);
  } catch (const ctl::UsageError& error) {
    if (commandName.empty()) return wrongUsage(error.message, "stowpadctl --help");
    return wrongUsage(commandName + ": " + error.message, "stowpadctl " + commandName + " --help");
  } catch (const Error& error) {
    // Said as "stowpadctl: COMMAND: what failed", as the usage errors are.
    std::cerr << "stowpadctl: " << (commandName.empty() ? std::string() : commandName + ": ") << error.description()
              << '\n';
    return kFailed;
  } catch (const std::bad_alloc&) {
    // Said without building a string: there may be no memory for one.
    std::cerr << "Not enough memory to run stowpadctl";
    if (!commandName.empty()) std::cerr << ' ' << commandName;
    std::cerr << ".\n";
    return kFailed;
  } catch (const std::exception& error) {
    std::cerr << "stowpadctl: " << (commandName.empty() ? std::string() : commandName + ": ") << error.what() << '\n';
    return kFailed;
  }
}
