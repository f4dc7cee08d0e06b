// add-text and add-file.
#include <sys/stat.h>

#include <cerrno>
#include <cmath>
#include <cstring>
#include <iostream>
#include <sstream>

#include <fmt/format.h>

#include "ctl_context.hpp"
#include "ctl_kind.hpp"
#include "stowpad/platform/error.hpp"
#include "ctl_stop_signals.hpp"

namespace stowpad::ctl {

namespace {

// --record-id and --offset go together.
void recording(const Arguments& arguments, std::optional<Uuid>& recordID, std::optional<double>& offset) {
  // An absent option leaves its output untouched, so callers pass in empty optionals.
  const auto id = arguments.option("record-id");
  const auto seconds = arguments.option("offset");
  if (id) recordID = parseId(*id);
  if (seconds) {
    try {
      std::size_t used = 0;
      offset = std::stod(*seconds, &used);
      // stod stops at the first character it cannot use: "12abc" gives 12 with used = 2, and 2 !=
      // 5 rejects it. It also reads "inf" and "nan", which isfinite turns away. The throw lands in
      // the handler below, together with stod's own exceptions for no number or one out of range.
      if (used != seconds->size() || !std::isfinite(*offset)) throw std::invalid_argument("offset");
    } catch (const std::exception&) {
      throw UsageError{"not a number of seconds: " + *seconds};
    }
  }
}

// TEXT, or standard input when it is "-" (all of it, as given).
std::string noteText(const std::string& word) {
  if (word != "-") return word;
  std::ostringstream text;
  // Copies the stream buffer byte for byte, line breaks included. Empty input sets the fail bit of
  // text, not of std::cin, and gives an empty string.
  text << std::cin.rdbuf();
  if (std::cin.bad()) throw Error::application(ApplicationErrorCode::inputUnreadable, "could not read the text from standard input");
  return std::move(text).str();
}

// Every option is parsed before the appender or the library is asked for, so a wrong value ends
// the command with nothing written.
void addText(Context& context, const std::vector<std::string>& words) {
  const Arguments arguments(words, {"source", "origin", "record-id", "offset"});
  const std::string text = noteText(arguments.require(1)[0]);
  std::optional<Uuid> recordID;
  std::optional<double> offset;
  recording(arguments, recordID, offset);
  const CaptureSource source = parseSource(arguments.option("source").value_or("manual"));
  std::optional<CaptureOrigin> origin;
  if (const auto raw = arguments.option("origin")) origin = parseOrigin(*raw);
  // A note needs none of the other records in memory: appended to library.json as
  // it was read, the add costs little more than writing the file.
  LibraryAppender* appender = context.appender();
  // With a null appender the library from the context takes the same arguments instead.
  const Capture added = appender != nullptr
                            ? appender->addText(text, recordID, offset, source, origin, context.now)
                            : context.library().addText(text, recordID, offset, source, origin, context.now);
  context.changed = true;
  // republishSnapshot reads these ids to let the new material fall into the widget's pile.
  context.added.push_back(added.id);
  context.answer(captureJson(added));
}

// The kind of each file: --kind for all, else what each one's extension says. A file
// that does not exist fails here, before anything is copied.
std::vector<std::string> kindsOf(const std::vector<std::string>& paths, const std::optional<std::string>& kind) {
  // Built in step with paths: kinds[i] belongs to paths[i], which addFile relies on.
  std::vector<std::string> kinds;
  for (const std::string& path : paths) {
    struct stat facts {};
    if (::stat(path.c_str(), &facts) != 0) {
      // Saved at once, because the calls that build the message may change errno.
      const int failure = errno;
      throw Error(ErrorDomain::posix, failure,
                  fmt::format("cannot add \"{}\": {} (nothing was added)", path, std::strerror(failure)));
    }
    // Comes after the stat check, so a missing path fails even when the kind is given.
    if (kind) {
      kinds.push_back(*kind);
      continue;
    }
    const auto told = kindFromExtension(path, S_ISDIR(facts.st_mode));
    // One undecided name refuses the whole command; addFile has copied nothing at this point.
    if (!told) throw UsageError{"cannot tell the kind of \"" + path + "\" from its name; give --kind KIND"};
    kinds.push_back(*told);
  }
  if (kind) {
    // Given once for the command rather than per file, and on standard error so that it does not
    // mix with the JSON answer.
    if (const auto warning = kindWarning(*kind)) std::cerr << "stowpadctl: add-file: warning: " << *warning << '\n';
  }
  return kinds;
}

// Checks all options and paths first, then copies the files one by one. The copies are not one
// transaction: files added before a failure stay in the library. The options apply to every path
// alike.
void addFile(Context& context, const std::vector<std::string>& words) {
  const Arguments arguments(words, {"kind", "category", "source", "origin", "date", "record-id", "offset"});
  const std::vector<std::string>& paths = arguments.positional();
  if (paths.empty()) throw UsageError{"add-file needs at least one file"};
  std::optional<Uuid> recordID;
  std::optional<double> offset;
  recording(arguments, recordID, offset);
  const CaptureSource source = parseSource(arguments.option("source").value_or("manual"));
  std::optional<CaptureOrigin> origin;
  if (const auto raw = arguments.option("origin")) origin = parseOrigin(*raw);
  std::optional<CaptureCategory> category;
  if (const auto raw = arguments.option("category")) category = parseCategory(*raw);
  // Without --date, all files of the command share the one clock reading in context.now.
  const Timestamp date = arguments.option("date") ? parseTime(*arguments.option("date")) : context.now;
  const std::vector<std::string> kinds = kindsOf(paths, arguments.option("kind"));
  // As for a note, the other records are not needed in memory to add files.
  LibraryAppender* appender = context.appender();
  // Exactly one of the two pointers is set, and the library is asked for only when there is no
  // appender.
  Library* library = appender == nullptr ? &context.library() : nullptr;
  Json records = Json::array();
  for (std::size_t i = 0; i < paths.size(); ++i) {
    std::optional<Capture> added;
    try {
      // Ctrl-C during the copy removes the partial copy before the process ends.
      const StopSignals stopSignals;
      added = appender != nullptr
                  ? appender->addFile(paths[i], kinds[i], recordID, offset, date, source, category, origin)
                  : library->addFile(paths[i], kinds[i], recordID, offset, date, source, category, origin);
    } catch (const Error& error) {
      // Nothing has been added yet, so the error goes on unchanged and no records are printed.
      if (i == 0) throw;
      // The files before this one are in the library: say which, then what failed.
      context.answer(records);
      // i is also the number of files already added: when the third of three fails, i = 2, the
      // answer is an array of two records and the text says "2 of 3 files were added before it".
      throw Error(error.domain(), error.code(),
                  fmt::format("{} ({} of {} files were added before it)", error.description(), i, paths.size()));
    }
    // Set after each copy, not after the loop, so that a later failure still leaves the earlier
    // files flagged as a change.
    context.changed = true;
    context.added.push_back(added->id);
    records.push(captureJson(*added));
  }
  if (paths.size() > 1) return context.answer(records);
  // A single path answers with the bare record. The loop has pushed exactly one by now, so index 0
  // exists.
  context.answer((*records.arrayValue())[0]);
}

}  // namespace

void addIngestCommands(std::map<std::string, Command>& commands) {
  commands["add-text"] = {addText,
                          "add-text TEXT|- [--source manual|automatic] [--origin ORIGIN]\n"
                          "add-text TEXT|- ... [--record-id UUID --offset SECONDS]",
                          "Adds a text note to the current box.",
                          "The note is stored as UUID.txt; its name is the start of TEXT.\n"
                          "  -                 read the text from standard input\n"
                          "  --source S        manual (default) or automatic\n"
                          "  --origin O        clipboard, fileImport, dragDrop, screenshot, recording or quickNote\n"
                          "  --record-id UUID  the recording the note belongs to, with --offset SECONDS into it\n"
                          "Answer: the new record in its stored form."};
  commands["add-file"] = {addFile,
                          "add-file PATH ... [--kind KIND] [--category CATEGORY] [--source S] [--origin O]\n"
                          "add-file PATH ... [--date ISO8601] [--record-id UUID --offset SECONDS]",
                          "Copies files or whole folders into the library.",
                          "  --kind KIND       free text: image, screenshot, file, recording, ...; left out,\n"
                          "                    the extension tells it (image, audio, video, file) and a\n"
                          "                    folder is a file. A KIND that is no category draws a warning.\n"
                          "  --category C      screenshot, image, text, link, audio, video or file\n"
                          "  --date ISO8601    the material's date (default: now)\n"
                          "A folder that holds the library, or lies inside it, is refused. A PATH that does\n"
                          "not exist fails before anything is copied; when a later copy fails, the records\n"
                          "added before it are printed and the error says how many there are.\n"
                          "Answer: the new record in its stored form; an array of them for several PATHs."};
}

}  // namespace stowpad::ctl
