// archive, rollover, restore, rename-collection, collection-favorite, collections.
#include "ctl_context.hpp"

namespace stowpad::ctl {

namespace {

void archive(Context& context, const std::vector<std::string>& words) {
  const Arguments arguments(words, {"kind", "name"});
  std::optional<std::vector<Uuid>> ids;
  if (!arguments.positional().empty()) {
    ids.emplace();
    for (const std::string& word : arguments.positional()) ids->push_back(parseId(word));
  }
  Library& library = context.library();
  const auto batch = library.archive(ids, context.now, context.calendar, arguments.option("kind").value_or("manual"),
                                     arguments.option("name"));
  context.answer(batch ? Json(batch->string()) : Json(nullptr));
}

void rollover(Context& context, const std::vector<std::string>& words) {
  Arguments(words, {}).require(0);
  Library& library = context.library();
  const bool rolled = library.rollover(context.now, context.calendar);
  context.answer(rolled);
}

void restore(Context& context, const std::vector<std::string>& words) {
  const Uuid batch = parseId(Arguments(words, {}).require(1)[0]);
  Library& library = context.library();
  library.restore(batch, context.now);
  context.answer(Json::object());
}

void renameCollection(Context& context, const std::vector<std::string>& words) {
  const Arguments arguments(words, {});
  const auto& positional = arguments.require(2);
  context.library().renameCollection(parseId(positional[0]), positional[1]);
  context.answer(Json::object());
}

void collectionFavorite(Context& context, const std::vector<std::string>& words) {
  const Arguments arguments(words, {});
  const auto& positional = arguments.require(2);
  context.library().setCollectionFavorite(parseSwitch(positional[1]), parseId(positional[0]));
  context.answer(Json::object());
}

void collections(Context& context, const std::vector<std::string>& words) {
  Arguments(words, {}).require(0);
  Json list = Json::array();
  for (const CaptureCollection& collection : context.existingLibrary().collections()) {
    Json entry = Json::object();
    entry.set("id", collection.id.string());
    entry.set("date", collection.date.iso8601());
    if (collection.name) entry.set("name", *collection.name);
    entry.set("number", static_cast<long long>(collection.number));
    entry.set("isFavorite", collection.isFavorite);
    Json members = Json::array();
    for (const Capture& capture : collection.captures) members.push(capture.id.string());
    entry.set("captures", std::move(members));
    list.push(std::move(entry));
  }
  context.answer(list);
}

}  // namespace

void addCollectionCommands(std::map<std::string, Command>& commands) {
  commands["archive"] = {archive, "archive [ID ...] [--kind KIND] [--name NAME]",
                         "Archives home materials into a new collection.",
                         "No ids: every home material that is not trashed.\n"
                         "  --kind KIND  the collection's kind (default manual)\n"
                         "  --name NAME  the collection's name\n"
                         "Answer: the new collection's id, or null when nothing was archived."};
  commands["rollover"] = {rollover, "rollover",
                          "Archives earlier days into one daily collection each.",
                          "The home materials of each day before today become one \"daily\" collection,\n"
                          "oldest day first. Days end at midnight in the --tz zone.\n"
                          "Answer: true when a collection was made."};
  commands["restore"] = {restore, "restore BATCH", "Returns a collection's materials to the current box.",
                         "Answer: {}."};
  commands["rename-collection"] = {renameCollection, "rename-collection BATCH NAME", "Renames a collection.",
                                   "A blank NAME removes the name. Answer: {}."};
  commands["collection-favorite"] = {collectionFavorite, "collection-favorite BATCH on|off",
                                     "Marks or unmarks a collection as favorite.", "Answer: {}."};
  commands["collections"] = {collections, "collections", "Lists the collections, newest first.",
                             "Reads only; a missing library is an error. Answer: an array of\n"
                             "{id, date, name, number, isFavorite, captures}."};
}

}  // namespace stowpad::ctl
