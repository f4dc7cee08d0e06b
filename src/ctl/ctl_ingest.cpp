// add-text and add-file.
#include <cmath>

#include "ctl_context.hpp"
#include "ctl_stop_signals.hpp"

namespace stowpad::ctl {

namespace {

// --record-id and --offset go together.
void recording(const Arguments& arguments, std::optional<Uuid>& recordID, std::optional<double>& offset) {
  const auto id = arguments.option("record-id");
  const auto seconds = arguments.option("offset");
  if (id) recordID = parseId(*id);
  if (seconds) {
    try {
      std::size_t used = 0;
      // stod accepts a number followed by other text and reports how many characters it used:
      // "12.5s" uses 4 of 5 and is refused. It also reads "inf" and "nan", hence the finite check.
      // The throw below lands in the same handler as stod's own exceptions, so all of these inputs
      // give one usage error.
      offset = std::stod(*seconds, &used);
      if (used != seconds->size() || !std::isfinite(*offset)) throw std::invalid_argument("offset");
    } catch (const std::exception&) {
      throw UsageError{"not a number of seconds: " + *seconds};
    }
  }
}

void addText(Context& context, const std::vector<std::string>& words) {
  const Arguments arguments(words, {"source", "origin", "record-id", "offset"});
  // A reference into `arguments`, not a copy. TEXT must be one word of the command line, so a note
  // with spaces has to be quoted in the shell.
  const std::string& text = arguments.require(1)[0];
  std::optional<Uuid> recordID;
  std::optional<double> offset;
  recording(arguments, recordID, offset);
  const CaptureSource source = parseSource(arguments.option("source").value_or("manual"));
  // Without --origin this stays empty; no default is put in, unlike the source, which falls back
  // to manual.
  std::optional<CaptureOrigin> origin;
  if (const auto raw = arguments.option("origin")) origin = parseOrigin(*raw);
  // The library is opened only here, after all options have been parsed, so a usage error creates
  // no folder and does not wait for the lock.
  context.answer(captureJson(context.library().addText(text, recordID, offset, source, origin, context.now)));
}

void addFile(Context& context, const std::vector<std::string>& words) {
  const Arguments arguments(words, {"kind", "category", "source", "origin", "date", "record-id", "offset"});
  const std::string& path = arguments.require(1)[0];
  const auto kind = arguments.option("kind");
  // Arguments knows which options are permitted, not which are required, so a missing --kind has
  // to be caught here.
  if (!kind) throw UsageError{"add-file needs --kind"};
  std::optional<Uuid> recordID;
  std::optional<double> offset;
  recording(arguments, recordID, offset);
  const CaptureSource source = parseSource(arguments.option("source").value_or("manual"));
  std::optional<CaptureOrigin> origin;
  if (const auto raw = arguments.option("origin")) origin = parseOrigin(*raw);
  std::optional<CaptureCategory> category;
  if (const auto raw = arguments.option("category")) category = parseCategory(*raw);
  // Only files can be given their own date; add-text passes the run's clock directly. The fallback
  // is that same clock, not a fresh reading of the system time.
  const Timestamp date = arguments.option("date") ? parseTime(*arguments.option("date")) : context.now;
  // Opened before the block below, so waiting for another writer happens outside the scope of
  // StopSignals, which covers the copy alone.
  Library& library = context.library();
  // Declared outside the block so that the record survives it and is printed after StopSignals has
  // been destroyed. If addFile throws, the answer is not reached, so the optional is filled
  // whenever it is dereferenced.
  std::optional<Capture> added;
  {
    // Ctrl-C during the copy removes the partial copy before the process ends.
    const StopSignals stopSignals;
    added = library.addFile(path, *kind, recordID, offset, date, source, category, origin);
  }
  context.answer(captureJson(*added));
}

}  // namespace

// A synopsis with a line break describes two forms of the command; printCommandHelp prints each as
// its own usage line.
void addIngestCommands(std::map<std::string, Command>& commands) {
  commands["add-text"] = {addText,
                          "add-text TEXT [--source manual|automatic] [--origin ORIGIN]\n"
                          "add-text TEXT ... [--record-id UUID --offset SECONDS]",
                          "Adds a text note to the current box.",
                          "The note is stored as UUID.txt; its name is the start of TEXT.\n"
                          "  --source S        manual (default) or automatic\n"
                          "  --origin O        clipboard, fileImport, dragDrop, screenshot, recording or quickNote\n"
                          "  --record-id UUID  the recording the note belongs to, with --offset SECONDS into it\n"
                          "Answer: the new record in its stored form."};
  commands["add-file"] = {addFile,
                          "add-file PATH --kind KIND [--category CATEGORY] [--source S] [--origin O]\n"
                          "add-file PATH --kind KIND ... [--date ISO8601] [--record-id UUID --offset SECONDS]",
                          "Copies a file or a whole folder into the library.",
                          "  --kind KIND       free text: image, screenshot, file, recording, ...\n"
                          "  --category C      screenshot, image, text, link, audio, video or file\n"
                          "  --date ISO8601    the material's date (default: now)\n"
                          "A folder that holds the library, or lies inside it, is refused.\n"
                          "Answer: the new record in its stored form."};
}

}  // namespace stowpad::ctl
