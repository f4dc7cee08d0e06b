// The shared state of one stowpadctl run: the global options, the library (opened on
// first use), the clock and the calendar, argument helpers and the JSON answer.
// Used by one thread.
#pragma once

#include <functional>
#include <map>
#include <optional>
#include <set>
#include <ostream>
#include <string>
#include <type_traits>
#include <vector>

#include "stowpad/platform/usage_error.hpp"
#include "stowpad/time/calendar.hpp"
#include "stowpad/platform/json.hpp"
#include "stowpad/store/library.hpp"
#include "stowpad/store/library_appender.hpp"

namespace stowpad::ctl {

struct Context {
  explicit Context(std::ostream& output) : out(output) {}

  std::optional<std::string> libraryRoot;  // --library
  Timestamp now = Timestamp::now();
  // The calendar of --tz (given), else of the current zone, looked up on first use:
  // finding a zone reads the whole time-zone database (about 2 ms), which the
  // commands that never count days (add-text, search, ...) do without.
  const Calendar& calendar();
  void setCalendar(const Calendar& given) {
    calendar_ = given;
    calendarGiven_ = true;
  }
  std::ostream& out;
  // The exit status of a command that ran to its end: a command that answered but
  // found what it reports wrong (check of a library that is not clean) sets 1.
  int status = 0;
  // Set by the commands that changed the library, for the widget snapshot that is
  // published again after them; `added` lists the materials they added.
  bool changed = false;
  std::vector<Uuid> added;
  // --no-snapshot clears it: no snapshot is published again after a change.
  bool republish = true;

  // The library's folder: --library, else $STOWPAD_LIBRARY, else the default root.
  std::string libraryLocation() const;
  // The library at libraryLocation(), opened (and created when missing) on first use.
  // For commands that change the library. It is read under the writer lock, which
  // this run then holds to its end, so that writers started at the same time take
  // turns; STOWPAD_LOCK_WAIT (seconds) bounds the wait. A clean-up failure after a
  // save is reported on standard error. `opening` is Library::Opening::create or
  // createForCheck.
  Library& library(Library::Opening opening = Library::Opening::create);
  // For commands that only add materials: the library at libraryLocation() opened
  // for appending, under the writer lock as library() takes it (created when
  // missing). Null when it has to be opened whole with library() instead: it keeps
  // named boxes, or library() opened it already.
  LibraryAppender* appender();
  // The library at libraryLocation(), which must exist: for commands that only read
  // it, so that they never create a folder. A folder without library.json fails with
  // readNoSuchFile naming the folder, where its name came from and how to choose
  // another library; other opening failures are thrown as they come.
  Library& existingLibrary();

  // Prints one line of compact JSON with sorted keys.
  void answer(const Json& value);

 private:
  // Hands the library the calendar of --tz; without --tz the library looks the
  // current zone up itself when (and only when) a save needs it.
  void giveCalendarTo(Library& library) const;
  // Creates the library's folder and takes the writer lock on it, once; returns the root.
  std::string lockLibraryFolder();

  std::optional<Calendar> calendar_;
  bool calendarGiven_ = false;

  std::optional<LibraryLock> lock_;  // outlives library_ and appender_
  std::optional<Library> library_;
  std::optional<LibraryAppender> appender_;
};

// A command's arguments: positional words, --name value (or --name=value) options
// and --name flags.
class Arguments {
 public:
  // `valued` lists the options that take a value and `flags` those that take none;
  // anything else starting with "--" is refused (usage error naming the nearest
  // known option).
  Arguments(const std::vector<std::string>& words, std::initializer_list<const char*> valued,
            std::initializer_list<const char*> flags = {});
  const std::vector<std::string>& positional() const noexcept { return positional_; }
  std::optional<std::string> option(const std::string& name) const;
  bool flag(const std::string& name) const { return flags_.count(name) > 0; }
  // The positional words, exactly `count` of them, else a usage error.
  const std::vector<std::string>& require(std::size_t count) const;

 private:
  std::vector<std::string> positional_;
  std::map<std::string, std::string> options_;
  std::set<std::string> flags_;
};

// Splits each "--name=value" word before a "--" into "--name" and "value".
std::vector<std::string> splitOptionValues(const std::vector<std::string>& words);

// A wrong command line (exit status 2): the message is printed with a hint to --help.
using stowpad::UsageError;

// Says on standard error, one line each, which folders an operation removed (or could
// not remove) that an interrupted earlier run of `command` had left behind.
Library::LeftoverFound reportLeftovers(std::string command);

Uuid parseId(const std::string& text);

// The records of `ids`, checked: an id that names no material of `library` fails
// ("Stowpad" error 404, "no material with id ...") before anything is changed.
void requireMaterials(const Library& library, const std::set<Uuid>& ids);
// The same for a collection's id ("no collection with id ...").
void requireCollection(const Library& library, const Uuid& batch);
Timestamp parseTime(const std::string& text);
CaptureSource parseSource(const std::string& text);
CaptureOrigin parseOrigin(const std::string& text);
CaptureCategory parseCategory(const std::string& text);
bool parseSwitch(const std::string& text);  // on|off

// The capture in its stored JSON form, as a JSON value.
Json captureJson(const Capture& capture);

// One command: what runs it and its help. Each command file registers its commands,
// with their help, in its add...Commands function; the overview, `help COMMAND`
// and `COMMAND --help` are made from these entries.
struct Command {
  using Run = std::function<void(Context&, const std::vector<std::string>&)>;

  Command() = default;
  Command(Run runWith, std::string synopsisText, std::string summaryText, std::string detailsText = {})
      : run(std::move(runWith)),
        synopsis(std::move(synopsisText)),
        summary(std::move(summaryText)),
        details(std::move(detailsText)) {}
  // A command registered without help (it is listed as such).
  template <typename Function>
    requires(!std::is_same_v<std::remove_cvref_t<Function>, Command> &&
             std::is_invocable_v<Function&, Context&, const std::vector<std::string>&>)
  Command(Function function) : run(std::move(function)) {}  // NOLINT: implicit, so `commands[name] = f;` works

  void operator()(Context& context, const std::vector<std::string>& words) const { run(context, words); }

  Run run;
  // The command line after "stowpadctl [OPTIONS]": the name and its arguments; one
  // line per form ("backup export DIR [ID ...]\nbackup size DIR").
  std::string synopsis;
  // One line: what the command does, for the overview.
  std::string summary;
  // Optional further lines for `help COMMAND`: options, the JSON answer.
  std::string details;
};
void addIngestCommands(std::map<std::string, Command>& commands);
void addCollectionCommands(std::map<std::string, Command>& commands);
void addFavoriteCommands(std::map<std::string, Command>& commands);
void addTrashCommands(std::map<std::string, Command>& commands);
void addSearchCommands(std::map<std::string, Command>& commands);
void addRelocationCommands(std::map<std::string, Command>& commands);
void addSnapshotCommands(std::map<std::string, Command>& commands);
void addBackupCommands(std::map<std::string, Command>& commands);
void addCheckCommands(std::map<std::string, Command>& commands);

// After a command that changed the library: publishes the widget snapshot again when
// one was published before in the shared folder, with the materials the command
// added arriving at once. Skipped after --no-snapshot or with STOWPAD_NO_SNAPSHOT
// set (to anything but "" or "0"). A failure is said on standard error and does not
// fail the command, whose change is saved.
void republishSnapshot(Context& context);

}  // namespace stowpad::ctl
