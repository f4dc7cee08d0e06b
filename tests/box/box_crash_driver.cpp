// box_crash_driver: makes the box's library changes (BoxLibrary, as the box's
// menus and note field make them) from a command line shaped like stowpadctl's,
// so the crash trials can kill the box's own writing at random moments.
//
//   box_crash_driver --library DIR [--tz ZONE] COMMAND ...
//     favorite on ID ...        one change per id, as a card's menu makes them
//     archive [--name NAME]     Archive All (the name is the box's own: none)
//     trash on ID ...           Move to Trash
//     add-text TEXT             a quick note
//     add-file PATH [--kind K]  a drop of the file or folder PATH (the box picks the kind)
//     system-trash ID ...       Move to System Trash ($XDG_DATA_HOME/Trash)
// Exits 0 when the change is made, 1 with the error's description, 2 on a usage error.
#include <cstdio>
#include <cstdlib>
#include <set>
#include <string>
#include <vector>

#include "box_library.hpp"
#include "stowpad/platform/error.hpp"
#include "stowpad/platform/freedesktop_trash.hpp"

namespace {

using stowpad::Uuid;

std::set<Uuid> ids(const std::vector<std::string>& words, std::size_t from) {
  std::set<Uuid> out;
  for (std::size_t i = from; i < words.size(); ++i) {
    const std::optional<Uuid> id = Uuid::parse(words[i]);
    if (!id) throw std::invalid_argument("not an id: " + words[i]);
    out.insert(*id);
  }
  return out;
}

void run(stowpad::box::BoxLibrary& library, const std::vector<std::string>& words) {
  const std::string& command = words.at(0);
  if (command == "favorite" && words.size() > 2 && words[1] == "on") {
    for (const Uuid& id : ids(words, 2)) library.setFavorite(id, true);
  } else if (command == "archive") {
    library.archive(std::nullopt);
  } else if (command == "trash" && words.size() > 2 && words[1] == "on") {
    library.setTrashed(ids(words, 2));
  } else if (command == "add-text" && words.size() == 2) {
    library.addNote(words[1]);
  } else if (command == "add-file" && words.size() >= 2) {
    library.addMaterials({stowpad::box::IncomingMaterial::file(words[1])}, stowpad::CaptureOrigin::dragDrop,
                         stowpad::CaptureSource::manual);
  } else if (command == "system-trash" && words.size() > 1) {
    const stowpad::fs::FreedesktopTrash trash;
    library.moveToSystemTrash(ids(words, 1), [&](const std::string& folder) { return trash.moveToTrash(folder); });
  } else {
    throw std::invalid_argument("not a change the box makes: " + command);
  }
}

}  // namespace

int main(int argc, char** argv) {
  std::string root;
  std::vector<std::string> words;
  for (int i = 1; i < argc; ++i) {
    const std::string word = argv[i];
    if (words.empty() && word == "--library" && i + 1 < argc) {
      root = argv[++i];
    } else if (words.empty() && word == "--tz" && i + 1 < argc) {
      ::setenv("TZ", argv[++i], 1);
    } else {
      words.push_back(word);
    }
  }
  if (root.empty() || words.empty()) {
    std::fprintf(stderr, "usage: box_crash_driver --library DIR [--tz ZONE] COMMAND ...\n");
    return 2;
  }
  try {
    stowpad::box::BoxLibrary library(root);
    run(library, words);
  } catch (const stowpad::Error& error) {
    std::fprintf(stderr, "box_crash_driver: %s\n", error.description().c_str());
    return 1;
  } catch (const std::invalid_argument& error) {
    std::fprintf(stderr, "box_crash_driver: %s\n", error.what());
    return 2;
  }
  return 0;
}
