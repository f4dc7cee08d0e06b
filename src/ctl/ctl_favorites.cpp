// favorite, place, named-boxes, select-root.
#include <sys/stat.h>

#include <fmt/format.h>

#include "ctl_context.hpp"
#include "stowpad/platform/error.hpp"
#include "stowpad/platform/file_system.hpp"

namespace stowpad::ctl {

namespace {

// Reads the switch and all ids before asking the context for the library, so a mistyped word ends
// the command before any material is looked up.
void favorite(Context& context, const std::vector<std::string>& words) {
  const Arguments arguments(words, {});
  const auto& positional = arguments.positional();
  if (positional.size() < 2) throw UsageError{"favorite needs on|off and at least one id"};
  const bool flag = parseSwitch(positional[0]);
  // A set folds repeated ids: "favorite on A A" passes a single id to setFavorite.
  std::set<Uuid> ids;
  for (std::size_t i = 1; i < positional.size(); ++i) ids.insert(parseId(positional[i]));
  Library& library = context.library();
  requireMaterials(library, ids);
  library.setFavorite(flag, ids);
  context.changed = true;
  context.answer(Json::object());
}

// Both prefixes are four characters long, hence substr(4): "new:Tax" becomes the name "Tax". The
// match is case-sensitive. "new:" alone passes an empty name on instead of failing here; refusal
// holds the sentence for missingName.
FavoriteDestination destination(const std::string& text) {
  if (text == "current") return FavoriteDestination::currentLocation();
  if (text.starts_with("box:")) return FavoriteDestination::existingBox(parseId(text.substr(4)));
  if (text.starts_with("new:")) return FavoriteDestination::newBox(text.substr(4));
  throw UsageError{"expected current, box:BATCH or new:NAME, not " + text};
}

// A placement refusal as a sentence, after the case's name.
std::string refusal(const Error& error, const std::string& where) {
  const std::string& name = error.description();
  switch (static_cast<FavoritePlacementError>(error.code())) {
    case FavoritePlacementError::alreadyAssigned:
      return name + ": the material is archived, trashed or already in a box";
    // The destination arrives as typed; this case goes with the box: form, so substr(4) leaves
    // just the id.
    case FavoritePlacementError::missingBox: return name + ": no box " + where.substr(4);
    case FavoritePlacementError::missingName: return name + ": the new box needs a name (new:NAME)";
    // place has already run requireMaterials, so this case gets the bare name. Without a default
    // label a compiler can warn when the enum gains a case.
    case FavoritePlacementError::missingMaterial: break;
  }
  return name;
}

void place(Context& context, const std::vector<std::string>& words) {
  const Arguments arguments(words, {});
  const auto& positional = arguments.require(2);
  const Uuid id = parseId(positional[0]);
  const FavoriteDestination chosen = destination(positional[1]);
  Library& library = context.library();
  requireMaterials(library, {id});
  try {
    library.favoriteMaterial(id, chosen, context.now, context.calendar());
  } catch (const Error& error) {
    // Errors of other domains pass through unchanged, since refusal casts the code to
    // FavoritePlacementError and that has meaning in this domain only.
    if (error.domain() != ErrorDomain::favoritePlacement) throw;
    // Domain and code stay the same, so handlers that go by them see the same error; only the text
    // differs.
    throw Error(error.domain(), error.code(), refusal(error, positional[1]));
  }
  context.changed = true;
  context.answer(Json::object());
}

void namedBoxes(Context& context, const std::vector<std::string>& words) {
  Arguments(words, {}).require(0);
  context.library().enableNamedBoxes();
  context.changed = true;
  context.answer(Json::object());
}

void selectRoot(Context& context, const std::vector<std::string>& words) {
  // Copied into a string of its own, because the temporary Arguments is destroyed at the end of
  // this statement.
  const std::string root = Arguments(words, {}).require(1)[0];
  // A remembered folder that is not there would make every later command create it.
  struct stat facts {};
  // stat follows symbolic links, so a link to a folder is accepted. facts is read only when stat
  // succeeded.
  if (::stat(root.c_str(), &facts) != 0 || !S_ISDIR(facts.st_mode)) {
    throw Error::application(ApplicationErrorCode::notFound, fmt::format("no folder at \"{}\" (nothing was remembered); create it first, or copy a library there "
                         "with copy-library",
                         fs::absolutePath(root)));
  }
  Library::selectRoot(root);
  context.answer(Json::object());
}

}  // namespace

// Each entry gives the function, synopsis, summary and details in that order. printCommandHelp
// splits the synopsis at newlines and prints the details as they stand, so the line breaks in
// these texts are the ones the user sees.
void addFavoriteCommands(std::map<std::string, Command>& commands) {
  commands["favorite"] = {favorite, "favorite on|off ID ...", "Marks or unmarks materials as favorites.",
                          "Answer: {}."};
  commands["place"] = {place, "place ID current|box:BATCH|new:NAME",
                       "Marks a material as favorite and places it in a box.",
                       "current: where it is; box:BATCH: into an existing box; new:NAME: into a new box.\n"
                       "An ID that names no material fails and changes nothing; a refusal is named\n"
                       "(alreadyAssigned, missingBox, missingName) with what it means. Answer: {}."};
  commands["named-boxes"] = {namedBoxes, "named-boxes", "Switches the library to the named-box folder layout.",
                             "Stored files move into one folder per box. Answer: {}."};
  commands["select-root"] = {selectRoot, "select-root DIR", "Remembers DIR as the default library.",
                             "Written to ${XDG_DATA_HOME:-~/.local/share}/Stowpad/location.json; stowpad and\n"
                             "stowpadctl then use DIR when neither --library nor STOWPAD_LIBRARY is given.\n"
                             "DIR must be an existing folder.\n"
                             "Answer: {}."};
}

}  // namespace stowpad::ctl
