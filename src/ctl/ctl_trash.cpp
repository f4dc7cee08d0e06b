// trash, system-trash, delete, export.
#include "ctl_context.hpp"
#include "ctl_progress.hpp"
#include "stowpad/platform/freedesktop_trash.hpp"

namespace stowpad::ctl {

namespace {

// Reads ids from index `first` on, past leading words such as on|off or the export folder. The set
// folds an id given twice into one.
std::set<Uuid> idsFrom(const std::vector<std::string>& words, std::size_t first) {
  std::set<Uuid> ids;
  for (std::size_t i = first; i < words.size(); ++i) ids.insert(parseId(words[i]));
  return ids;
}

// The stored items of the selected records, counted only when a progress line is drawn.
ProgressTotals totalsOf(const Library& library, const std::set<Uuid>& ids) {
  ProgressTotals totals;
  if (!ProgressLine::wanted()) return totals;
  for (const Capture& capture : library.items()) {
    if (ids.count(capture.id) == 0) continue;
    // An item whose check throws is left out of the totals. They only feed the progress line, so
    // such an item must not stop the command here.
    try {
      totals.add(library.checkedOwnedURL(capture));
    } catch (const std::exception&) {
    }
  }
  return totals;
}

// Checks the word count, the switch and the ids before it asks for the library, so a mistyped
// command line fails first. requireMaterials comes before setTrashed so that an unknown id stops
// the command while no flag has changed yet.
void trash(Context& context, const std::vector<std::string>& words) {
  const Arguments arguments(words, {});
  const auto& positional = arguments.positional();
  if (positional.size() < 2) throw UsageError{"trash needs on|off and at least one id"};
  const bool flag = parseSwitch(positional[0]);
  const std::set<Uuid> ids = idsFrom(positional, 1);
  Library& library = context.library();
  requireMaterials(library, ids);
  library.setTrashed(flag, ids);
  // Set even when the materials already had this flag; run() then republishes the snapshot.
  context.changed = true;
  context.answer(Json::object());
}

void systemTrash(Context& context, const std::vector<std::string>& words) {
  const Arguments arguments(words, {});
  const auto& positional = arguments.positional();
  if (positional.empty()) throw UsageError{"system-trash needs at least one id"};
  const std::set<Uuid> ids = idsFrom(positional, 0);
  Library& library = context.library();
  requireMaterials(library, ids);
  const fs::FreedesktopTrash systemTrash;
  std::string location;
  std::size_t count = 0;
  {
    // The inner block destroys the progress line before the answer is written; `count` and
    // `location` are declared outside because the answer needs them.
    ProgressLine progress("system-trash", totalsOf(library, ids));
    // The library does not move anything to the desktop trash by itself: it hands a folder to the
    // first callback, which moves it, keeps the resulting path for the answer and returns that
    // path to the library. The second callback advances the progress line by the bytes reported.
    count = library.moveToSystemTrash(
        ids,
        [&](const std::string& folder) {
          location = systemTrash.moveToTrash(folder);
          return location;
        },
        [&](std::uint64_t bytes) { progress.fileDone(bytes); });
  }
  context.changed = count > 0;
  Json answer = Json::object();
  answer.set("count", static_cast<unsigned long long>(count));
  // Only the callback fills `location`, so the answer leaves it out when nothing was moved.
  if (count > 0) answer.set("location", location);
  context.answer(answer);
}

// Follows the steps of systemTrash without a progress line or a location. A count of 0 leaves
// `changed` false, so no snapshot is republished for it.
void deleteMaterials(Context& context, const std::vector<std::string>& words) {
  const Arguments arguments(words, {});
  const auto& positional = arguments.positional();
  if (positional.empty()) throw UsageError{"delete needs at least one id"};
  const std::set<Uuid> ids = idsFrom(positional, 0);
  Library& library = context.library();
  requireMaterials(library, ids);
  const std::size_t count = library.deletePermanently(ids);
  context.changed = count > 0;
  Json answer = Json::object();
  answer.set("count", static_cast<unsigned long long>(count));
  context.answer(answer);
}

// The first positional word is the target folder, so ids start at index 1. Exporting does not set
// `changed`, because it only copies out of the library and the snapshot stays valid.
void exportMaterials(Context& context, const std::vector<std::string>& words) {
  const Arguments arguments(words, {});
  const auto& positional = arguments.positional();
  if (positional.size() < 2) throw UsageError{"export needs a folder and at least one id"};
  const std::set<Uuid> ids = idsFrom(positional, 1);
  Library& library = context.existingLibrary();
  requireMaterials(library, ids);
  std::size_t count = 0;
  {
    ProgressLine progress("export", totalsOf(library, ids));
    count = library.exportMaterials(ids, positional[0], [&](std::uint64_t bytes) { progress.fileDone(bytes); },
                                    reportLeftovers("export"));
  }
  Json answer = Json::object();
  answer.set("count", static_cast<unsigned long long>(count));
  context.answer(answer);
}

}  // namespace

// The key is the word that run() looks up, and assigning to a key already in the table would
// replace that command. Each entry lists the function, its usage line, a summary and further
// details.
void addTrashCommands(std::map<std::string, Command>& commands) {
  commands["trash"] = {trash, "trash on|off ID ...", "Sets or clears the library's own trash flag.",
                       "An ID that names no material fails and changes nothing. Answer: {}."};
  commands["system-trash"] = {systemTrash, "system-trash ID ...",
                              "Moves materials and their files to the desktop trash.",
                              "They go as one Stowpad-UUID folder holding materials.json and the files; a file\n"
                              "manager's Restore brings it back into the library folder.\n"
                              "Answer: {\"count\":N,\"location\":PATH}."};
  commands["delete"] = {deleteMaterials, "delete ID ...", "Removes records and their files for good.",
                        "Answer: {\"count\":N}."};
  commands["export"] = {exportMaterials, "export DIR ID ...", "Copies materials into DIR under readable names.",
                        "Never writes through a link and never replaces anything in DIR; DIR must lie\n"
                        "outside the library. Each copy gets its name only once complete.\n"
                        "Answer: {\"count\":N}."};
}

}  // namespace stowpad::ctl
