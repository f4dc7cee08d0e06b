// stowpadctl: a command-line stand-in for the application that writes a library.
// Each command prints one line of JSON; failures print the error's description on
// standard error and exit with status 1.
#include <cstdlib>
#include <iostream>

#include "ctl_context.hpp"
#include "stowpad/platform/error.hpp"

namespace {

constexpr const char* kUsage = R"(usage: stowpadctl [--library DIR] [--tz ZONE] [--now ISO8601] COMMAND ...
  add-text TEXT [--source manual|automatic] [--origin ORIGIN] [--record-id UUID --offset SECONDS]
  add-file PATH --kind KIND [--category CATEGORY] [--source S] [--origin O] [--date ISO8601]
  archive [ID ...] [--kind KIND] [--name NAME]      (no ids: every home material)
  rollover
  restore BATCH
  rename-collection BATCH NAME
  collection-favorite BATCH on|off
  favorite on|off ID ...
  place ID current|box:BATCH|new:NAME
  named-boxes
  collections
  select-root DIR
  trash on|off ID ...                                  (the library's own trash)
  system-trash ID ...                                  (records and files to the desktop trash)
  delete ID ...                                        (records and files removed for good)
  export DIR ID ...                                    (copies under readable names)
  search QUERY [ID ...]                                (no ids: every material)
  copy-library DIR                                     (a verified copy at a new folder)
  snapshot [--arrive ID ...] [--present-in SECONDS] [--shared DIR]
  check [--repair]                                     (leftovers of interrupted operations)
The library is --library, else STOWPAD_LIBRARY, else the default library.
)";

}  // namespace

int main(int argc, char** argv) {
  using namespace stowpad;
  std::vector<std::string> words(argv + (argc > 0 ? 1 : 0), argv + argc);
  ctl::Context context(std::cout);
  try {
    std::size_t at = 0;
    std::optional<std::string> zone;
    for (; at < words.size() && words[at].starts_with("--"); at += 2) {
      const std::string& option = words[at];
      if (option != "--library" && option != "--tz" && option != "--now") throw ctl::UsageError{"unknown option " + option};
      if (at + 1 >= words.size()) throw ctl::UsageError{"option " + option + " needs a value"};
      const std::string& value = words[at + 1];
      if (option == "--library") context.libraryRoot = value;
      else if (option == "--tz") zone = value;
      else context.now = ctl::parseTime(value);
    }
    if (at >= words.size()) throw ctl::UsageError{"no command"};
    context.calendar = zone ? Calendar::zone(*zone) : Calendar::current();

    std::map<std::string, ctl::Command> commands;
    ctl::addIngestCommands(commands);
    ctl::addCollectionCommands(commands);
    ctl::addFavoriteCommands(commands);
    ctl::addTrashCommands(commands);
    ctl::addSearchCommands(commands);
    ctl::addRelocationCommands(commands);
    ctl::addSnapshotCommands(commands);
    ctl::addCheckCommands(commands);
    const auto command = commands.find(words[at]);
    if (command == commands.end()) throw ctl::UsageError{"unknown command " + words[at]};
    command->second(context, std::vector<std::string>(words.begin() + static_cast<std::ptrdiff_t>(at) + 1, words.end()));
    std::cout.flush();
    return std::cout ? 0 : 1;
  } catch (const ctl::UsageError& error) {
    std::cerr << "stowpadctl: " << error.message << '\n' << kUsage;
    return 1;
  } catch (const Error& error) {
    std::cerr << error.description() << '\n';
    return 1;
  } catch (const std::exception& error) {
    std::cerr << error.what() << '\n';
    return 1;
  }
}
