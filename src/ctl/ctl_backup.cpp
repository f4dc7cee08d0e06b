// backup export, backup restore, backup size; with a progress line on standard error
// when it is a terminal.
#include <algorithm>
#include <set>

#include "ctl_context.hpp"
#include "ctl_progress.hpp"
#include "stowpad/backup/material_backup.hpp"
#include "stowpad/platform/error.hpp"
#include "stowpad/platform/file_system.hpp"

namespace stowpad::ctl {

namespace {

// The backup's own counts, shown on the progress line every command draws.
MaterialBackup::ProgressReport reportTo(ProgressLine& line) {
  if (!ProgressLine::wanted()) return {};
  return [&line](const MaterialBackup::Progress& p) {
    line.update(ProgressTotals{p.files, p.bytes}, ProgressTotals{p.totalFiles, p.totalBytes});
  };
}

// The materials `ids` name, in the order given (all of them when there are none). An
// id that names no material fails before anything is written; an id given twice is
// kept twice, for the backup to refuse.
std::vector<Capture> chosenMaterials(const Library& library, const std::vector<Uuid>& ids) {
  if (ids.empty()) return library.items();
  const auto& items = library.items();
  std::vector<Capture> chosen;
  for (const Uuid& id : ids) {
    const auto found = std::find_if(items.begin(), items.end(), [&](const Capture& c) { return c.id == id; });
    if (found == items.end()) {
      throw Error::application(ApplicationErrorCode::notFound, "no material with id " + id.string());
    }
    chosen.push_back(*found);
  }
  return chosen;
}

void exportBackup(Context& context, const std::vector<std::string>& words) {
  const Arguments arguments(words, {});
  const auto& positional = arguments.positional();
  if (positional.empty()) throw UsageError{"backup export needs a destination folder"};
  std::vector<Uuid> ids;
  for (std::size_t i = 1; i < positional.size(); ++i) ids.push_back(parseId(positional[i]));
  // Read only: exporting never creates or changes the library.
  const Library& library = context.existingLibrary();
  const std::vector<Capture> items = chosenMaterials(library, ids);
  MaterialBackup::Summary summary;
  {
    ProgressLine line("backup export", {});
    summary = MaterialBackup::exportBackup(items, library.root(), positional[0], reportTo(line),
                                           reportLeftovers("backup export"));
  }
  Json answer = Json::object();
  answer.set("captures", Json(static_cast<unsigned long long>(summary.captures)));
  answer.set("files", Json(static_cast<unsigned long long>(summary.files)));
  answer.set("bytes", Json(static_cast<unsigned long long>(summary.bytes)));
  context.answer(answer);
}

void restoreBackup(Context& context, const std::vector<std::string>& words) {
  const Arguments arguments(words, {});
  const auto& positional = arguments.require(2);
  // The selected library, once it exists, is no place for another one: a repair of it
  // would take the restored library for files nobody references.
  const std::string selected = fs::absolutePath(context.libraryLocation());
  if (fs::entryFacts(selected)) Library::requireDestinationOutside(positional[1], selected);
  MaterialBackup::Summary summary;
  {
    ProgressLine line("backup restore", {});
    summary = MaterialBackup::restore(positional[0], positional[1], reportTo(line), reportLeftovers("backup restore"));
  }
  Json answer = Json::object();
  answer.set("root", Json(positional[1]));
  answer.set("items", Json(static_cast<unsigned long long>(summary.captures)));
  context.answer(answer);
}

void size(Context& context, const std::vector<std::string>& words) {
  const Arguments arguments(words, {});
  const auto& positional = arguments.require(1);
  Json answer = Json::object();
  answer.set("bytes", Json(static_cast<long long>(MaterialBackup::byteCount(positional[0]))));
  context.answer(answer);
}

void backup(Context& context, const std::vector<std::string>& words) {
  if (words.empty()) throw UsageError{"backup needs export, restore or size"};
  const std::vector<std::string> rest(words.begin() + 1, words.end());
  if (words[0] == "export") return exportBackup(context, rest);
  if (words[0] == "restore") return restoreBackup(context, rest);
  if (words[0] == "size") return size(context, rest);
  throw UsageError{"unknown backup command " + words[0]};
}

}  // namespace

void addBackupCommands(std::map<std::string, Command>& commands) {
  commands["backup"] = {backup,
                        "backup export DIR [ID ...]\n"
                        "backup restore BACKUP DIR\n"
                        "backup size DIR",
                        "Exports, restores and measures self-checking backup folders.",
                        "export   copies the materials (no ids: all, in library order) with a manifest and\n"
                        "         SHA-256 checksums into the new folder DIR. Answer: {captures, files, bytes}.\n"
                        "restore  checks the backup BACKUP and restores it as a new library at DIR, which\n"
                        "         must lie outside the selected library.\n"
                        "         Answer: {\"root\":DIR,\"items\":N}.\n"
                        "size     the bytes of the files below DIR. Answer: {\"bytes\":N}.\n"
                        "export reads the library only; a missing library is an error."};
}

}  // namespace stowpad::ctl
