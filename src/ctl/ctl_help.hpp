// stowpadctl's help texts, made from the command table: the overview (--help),
// one command's help (help COMMAND, COMMAND --help) and the version line.
// Plain functions; used by one thread.
#pragma once

#include <map>
#include <ostream>
#include <string>

#include "ctl_context.hpp"

namespace stowpad::ctl {

using CommandTable = std::map<std::string, Command>;

// The usage line, the global options, each command's name and summary, and the
// exit statuses.
void printOverview(const CommandTable& commands, std::ostream& out);
// "usage: stowpadctl [OPTIONS] " and each line of the command's synopsis, its
// summary and its details.
void printCommandHelp(const std::string& name, const Command& command, std::ostream& out);
// "stowpadctl VERSION": the build's version setting, else "development".
void printVersion(std::ostream& out);

}  // namespace stowpad::ctl
