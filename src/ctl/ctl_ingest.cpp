// add-text and add-file.
#include <cmath>

#include "ctl_context.hpp"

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
      offset = std::stod(*seconds, &used);
      if (used != seconds->size() || !std::isfinite(*offset)) throw std::invalid_argument("offset");
    } catch (const std::exception&) {
      throw UsageError{"not a number of seconds: " + *seconds};
    }
  }
}

void addText(Context& context, const std::vector<std::string>& words) {
  const Arguments arguments(words, {"source", "origin", "record-id", "offset"});
  const std::string& text = arguments.require(1)[0];
  std::optional<Uuid> recordID;
  std::optional<double> offset;
  recording(arguments, recordID, offset);
  const CaptureSource source = parseSource(arguments.option("source").value_or("manual"));
  std::optional<CaptureOrigin> origin;
  if (const auto raw = arguments.option("origin")) origin = parseOrigin(*raw);
  context.answer(captureJson(context.library().addText(text, recordID, offset, source, origin, context.now)));
}

void addFile(Context& context, const std::vector<std::string>& words) {
  const Arguments arguments(words, {"kind", "category", "source", "origin", "date", "record-id", "offset"});
  const std::string& path = arguments.require(1)[0];
  const auto kind = arguments.option("kind");
  if (!kind) throw UsageError{"add-file needs --kind"};
  std::optional<Uuid> recordID;
  std::optional<double> offset;
  recording(arguments, recordID, offset);
  const CaptureSource source = parseSource(arguments.option("source").value_or("manual"));
  std::optional<CaptureOrigin> origin;
  if (const auto raw = arguments.option("origin")) origin = parseOrigin(*raw);
  std::optional<CaptureCategory> category;
  if (const auto raw = arguments.option("category")) category = parseCategory(*raw);
  const Timestamp date = arguments.option("date") ? parseTime(*arguments.option("date")) : context.now;
  context.answer(
      captureJson(context.library().addFile(path, *kind, recordID, offset, date, source, category, origin)));
}

}  // namespace

void addIngestCommands(std::map<std::string, Command>& commands) {
  commands["add-text"] = addText;
  commands["add-file"] = addFile;
}

}  // namespace stowpad::ctl
