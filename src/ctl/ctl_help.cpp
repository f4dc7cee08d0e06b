// stowpadctl's help texts, made from the command table.
#include "ctl_help.hpp"

#include <algorithm>
#include <sstream>

#include "stowpad/build_settings.hpp"

namespace stowpad::ctl {

namespace {

// Printed in the overview's usage line and again at the end of each command's help. kOverviewHead
// explains the same options one by one, so the two texts must change together.
constexpr const char* kGlobalOptions = "[--library DIR] [--tz ZONE] [--now ISO8601] [--no-snapshot]";

constexpr const char* kOverviewHead = R"(Writes and reads a Stowpad library from a shell, the way the desktop application
does. Each command prints one line of JSON on standard output.

Options (before the command):
  --library DIR    the library folder; else STOWPAD_LIBRARY, else the default
                   library (the one remembered by select-root, see stowpadctl(1))
  --tz ZONE        the time zone of the calendar (days roll over at midnight there)
  --now ISO8601    the clock, e.g. 2026-12-17T09:00:00Z
  --no-snapshot    do not publish the widget snapshot again after a change (as
                   STOWPAD_NO_SNAPSHOT=1); see snapshot --help
  -h, --help       this overview (help COMMAND or COMMAND --help: one command)
  --version        the version

Commands:
)";

// The line break right after the opening parenthesis is part of the text: it leaves a blank line
// below the command list.
constexpr const char* kOverviewTail = R"(
Options take their value as the next word or after "=" (--library=DIR).

Exit status: 0 done, 1 the operation failed, 2 the command line is wrong.
)";

std::string version() { return build::kShortVersion[0] != '\0' ? build::kShortVersion : "development"; }

}  // namespace

void printOverview(const CommandTable& commands, std::ostream& out) {
  out << "usage: stowpadctl " << kGlobalOptions << " COMMAND [ARGUMENTS]\n"
      << "       stowpadctl help [COMMAND] | --help | --version\n\n"
      << kOverviewHead;
  std::size_t width = 0;
  // A first pass finds the longest name so that the summaries line up. With a longest name of 11
  // characters, "place" is followed by 11 - 5 + 2 = 8 spaces. width is the maximum, so the
  // subtraction cannot wrap below zero.
  for (const auto& [name, command] : commands) width = std::max(width, name.size());
  for (const auto& [name, command] : commands) {
    out << "  " << name << std::string(width - name.size() + 2, ' ')
        << (command.summary.empty() ? std::string("(no help yet)") : command.summary) << '\n';
  }
  out << kOverviewTail;
}

void printCommandHelp(const std::string& name, const Command& command, std::ostream& out) {
  // Each line of the synopsis is a form of its own: add-text has two, so its help opens with two
  // lines, the second indented by the seven characters of "usage: ".
  std::istringstream forms(command.synopsis.empty() ? name + " ..." : command.synopsis);
  std::string form;
  bool first = true;
  while (std::getline(forms, form)) {
    out << (first ? "usage: " : "       ") << "stowpadctl [OPTIONS] " << form << '\n';
    first = false;
  }
  if (!command.summary.empty()) out << '\n' << command.summary << '\n';
  if (!command.details.empty()) {
    out << '\n' << command.details;
    // back() needs the non-empty check above; a line break is added only when the details do not
    // end in one.
    if (command.details.back() != '\n') out << '\n';
  }
  out << "\nOPTIONS are " << kGlobalOptions << "; see stowpadctl --help.\n";
}

void printVersion(std::ostream& out) { out << "stowpadctl " << version() << '\n'; }

}  // namespace stowpad::ctl
