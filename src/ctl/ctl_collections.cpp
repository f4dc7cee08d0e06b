// archive, rollover, restore, rename-collection, collection-favorite, collections.
#include "ctl_context.hpp"

namespace stowpad::ctl {

namespace {

void archive(Context& context, const std::vector<std::string>& words) {
  const Arguments arguments(words, {"kind", "name"});
  // Stays empty when no id is typed, which is how the library is asked for every home material.
  // Since it is filled only when there are words, an empty list is never passed.
  std::optional<std::vector<Uuid>> ids;
  if (!arguments.positional().empty()) {
    ids.emplace();
    // Ids are parsed before the library is opened, so a malformed one fails without creating or
    // locking a folder.
    for (const std::string& word : arguments.positional()) ids->push_back(parseId(word));
  }
  Library& library = context.library();
  // Checked before archive() runs, so one unknown id stops the whole command. The set drops
  // repeats for this check only; archive() gets the ids in the order and number typed.
  if (ids) requireMaterials(library, std::set<Uuid>(ids->begin(), ids->end()));
  const auto batch = library.archive(ids, context.now, context.calendar(), arguments.option("kind").value_or("manual"),
                                     arguments.option("name"));
  // Without a batch nothing was archived: the run is not marked as changed and the answer holds
  // null.
  if (batch) context.changed = true;
  Json answer = Json::object();
  answer.set("batch", batch ? Json(batch->string()) : Json(nullptr));
  context.answer(answer);
}

// Taken by rollover() before its change, to tell the new collections from the old ones afterwards.
std::set<Uuid> collectionIDs(const Library& library) {
  std::set<Uuid> ids;
  for (const CaptureCollection& collection : library.collections()) ids.insert(collection.id);
  return ids;
}

// The library only says whether it rolled over, so the new collections are found by comparing the
// ids before and after.
void rollover(Context& context, const std::vector<std::string>& words) {
  Arguments(words, {}).require(0);
  Library& library = context.library();
  // Has to be read before the rollover; taken later it would contain the new ids too, and the
  // answer would be empty.
  const std::set<Uuid> before = collectionIDs(library);
  const bool rolled = library.rollover(context.now, context.calendar());
  Json made = Json::array();
  if (rolled) {
    context.changed = true;
    // Oldest first, as they were made.
    const std::vector<CaptureCollection> after = library.collections();
    // collections() lists the newest first, hence the walk from the back. With A and B there
    // before and D, C, B, A afterwards, it visits A, B, C, D and answers C, D.
    for (auto collection = after.rbegin(); collection != after.rend(); ++collection) {
      if (before.count(collection->id) == 0) made.push(collection->id.string());
    }
  }
  Json answer = Json::object();
  answer.set("collections", std::move(made));
  context.answer(answer);
}

void restore(Context& context, const std::vector<std::string>& words) {
  const Uuid batch = parseId(Arguments(words, {}).require(1)[0]);
  Library& library = context.library();
  // Fails with notFound before restore() is called, so an unknown id leaves the library as it was.
  requireCollection(library, batch);
  library.restore(batch, context.now);
  context.changed = true;
  context.answer(Json::object());
}

// Exactly two words are taken, so a name with spaces has to arrive as one word, and a name
// starting with "--" has to follow a separate "--".
void renameCollection(Context& context, const std::vector<std::string>& words) {
  const Arguments arguments(words, {});
  const auto& positional = arguments.require(2);
  const Uuid batch = parseId(positional[0]);
  Library& library = context.library();
  requireCollection(library, batch);
  library.renameCollection(batch, positional[1]);
  context.changed = true;
  context.answer(Json::object());
}

void collectionFavorite(Context& context, const std::vector<std::string>& words) {
  const Arguments arguments(words, {});
  const auto& positional = arguments.require(2);
  const Uuid batch = parseId(positional[0]);
  // Parsed before the library is opened, so that a word other than on or off fails without taking
  // the lock. Note that the library call below takes the flag first and the id second.
  const bool flag = parseSwitch(positional[1]);
  Library& library = context.library();
  requireCollection(library, batch);
  library.setCollectionFavorite(flag, batch);
  context.changed = true;
  context.answer(Json::object());
}

// Goes through existingLibrary(), so it neither waits for the writer lock nor creates a folder.
void collections(Context& context, const std::vector<std::string>& words) {
  Arguments(words, {}).require(0);
  Json list = Json::array();
  for (const CaptureCollection& collection : context.existingLibrary().collections()) {
    Json entry = Json::object();
    entry.set("id", collection.id.string());
    entry.set("date", collection.date.iso8601());
    // An unnamed collection has no "name" key at all; readers of the answer must allow for that.
    if (collection.name) entry.set("name", *collection.name);
    entry.set("number", static_cast<long long>(collection.number));
    entry.set("isFavorite", collection.isFavorite);
    Json members = Json::array();
    // Members are given as ids only, in the order the collection holds them; an empty collection
    // gives [].
    for (const Capture& capture : collection.captures) members.push(capture.id.string());
    entry.set("captures", std::move(members));
    list.push(std::move(entry));
  }
  context.answer(list);
}

}  // namespace

// The key is the word typed on the command line and is repeated in the synopsis, so the two have
// to be changed together.
void addCollectionCommands(std::map<std::string, Command>& commands) {
  commands["archive"] = {archive, "archive [ID ...] [--kind KIND] [--name NAME]",
                         "Archives home materials into a new collection.",
                         "No ids: every home material that is not trashed.\n"
                         "  --kind KIND  the collection's kind (default manual)\n"
                         "  --name NAME  the collection's name\n"
                         "Answer: {\"batch\":ID}, the new collection's id, or {\"batch\":null} when nothing\n"
                         "was archived. An id that names no material fails and changes nothing."};
  commands["rollover"] = {rollover, "rollover",
                          "Archives earlier days into one daily collection each.",
                          "The home materials of each day before today become one \"daily\" collection,\n"
                          "oldest day first. Days end at midnight in the --tz zone.\n"
                          "Answer: {\"collections\":[ID, ...]}, the collections made, oldest first ([] for none)."};
  commands["restore"] = {restore, "restore BATCH", "Returns a collection's materials to the current box.",
                         "A BATCH that names no collection fails and changes nothing. Answer: {}."};
  commands["rename-collection"] = {renameCollection, "rename-collection BATCH NAME", "Renames a collection.",
                                   "A blank NAME removes the name; a BATCH that names no collection fails.\nAnswer: {}."};
  commands["collection-favorite"] = {collectionFavorite, "collection-favorite BATCH on|off",
                                     "Marks or unmarks a collection as favorite.", "Answer: {}."};
  commands["collections"] = {collections, "collections", "Lists the collections, newest first.",
                             "Reads only; a missing library is an error. Answer: an array of\n"
                             "{id, date, name, number, isFavorite, captures}."};
}

}  // namespace stowpad::ctl
