// favorite, place, named-boxes, select-root.
#include "ctl_context.hpp"

namespace stowpad::ctl {

namespace {

void favorite(Context& context, const std::vector<std::string>& words) {
  const Arguments arguments(words, {});
  const auto& positional = arguments.positional();
  // The number of ids is open, so require() with its exact count does not fit and the minimum is
  // checked by hand.
  if (positional.size() < 2) throw UsageError{"favorite needs on|off and at least one id"};
  const bool flag = parseSwitch(positional[0]);
  // The set drops repeated ids: `on A A B` passes two. All ids are parsed before the library is
  // opened, so one malformed id stops the command before any material is changed.
  std::set<Uuid> ids;
  for (std::size_t i = 1; i < positional.size(); ++i) ids.insert(parseId(positional[i]));
  context.library().setFavorite(flag, ids);
  context.answer(Json::object());
}

// Both prefixes are four characters long, hence substr(4). "new:a:b" asks for a box named "a:b",
// since only the first prefix is cut off, while the rest of "box:" has to be a UUID. Matching is
// case-sensitive. A further form also needs adding to the error message here and to the help of
// `place`.
FavoriteDestination destination(const std::string& text) {
  if (text == "current") return FavoriteDestination::currentLocation();
  if (text.starts_with("box:")) return FavoriteDestination::existingBox(parseId(text.substr(4)));
  if (text.starts_with("new:")) return FavoriteDestination::newBox(text.substr(4));
  throw UsageError{"expected current, box:BATCH or new:NAME, not " + text};
}

void place(Context& context, const std::vector<std::string>& words) {
  const Arguments arguments(words, {});
  const auto& positional = arguments.require(2);
  const Uuid id = parseId(positional[0]);
  // Time and calendar come from the context instead of the system clock, so the command follows
  // the clock and zone set for this run.
  context.library().favoriteMaterial(id, destination(positional[1]), context.now, context.calendar);
  context.answer(Json::object());
}

void namedBoxes(Context& context, const std::vector<std::string>& words) {
  Arguments(words, {}).require(0);
  context.library().enableNamedBoxes();
  context.answer(Json::object());
}

void selectRoot(Context& context, const std::vector<std::string>& words) {
  // A static call that bypasses the context: this command neither opens the current library nor
  // takes its lock, so it does not depend on the state of either.
  Library::selectRoot(Arguments(words, {}).require(1)[0]);
  context.answer(Json::object());
}

}  // namespace

// The help strings repeat the words the handlers accept, such as on|off and the three placements.
// They are plain text with no link to the parsers, so both have to be changed together.
void addFavoriteCommands(std::map<std::string, Command>& commands) {
  commands["favorite"] = {favorite, "favorite on|off ID ...", "Marks or unmarks materials as favorites.",
                          "Answer: {}."};
  commands["place"] = {place, "place ID current|box:BATCH|new:NAME",
                       "Marks a material as favorite and places it in a box.",
                       "current: where it is; box:BATCH: into an existing box; new:NAME: into a new box.\n"
                       "Answer: {}; refusals print alreadyAssigned, missingMaterial, ..."};
  commands["named-boxes"] = {namedBoxes, "named-boxes", "Switches the library to the named-box folder layout.",
                             "Stored files move into one folder per box. Answer: {}."};
  commands["select-root"] = {selectRoot, "select-root DIR", "Remembers DIR as the default library.",
                             "Written to ${XDG_DATA_HOME:-~/.local/share}/Stowpad/location.json; stowpad and\n"
                             "stowpadctl then use DIR when neither --library nor STOWPAD_LIBRARY is given.\n"
                             "Answer: {}."};
}

}  // namespace stowpad::ctl
