// search.
#include "ctl_context.hpp"

namespace stowpad::ctl {

namespace {

void search(Context& context, const std::vector<std::string>& words) {
  const Arguments arguments(words, {});
  // The first word is the query and the rest are ids, so "search cat" has one word and looks
  // through every item.
  const auto& positional = arguments.positional();
  if (positional.empty()) throw UsageError{"search needs a query"};
  Library& library = context.existingLibrary();
  std::vector<Capture> in;
  if (positional.size() == 1) {
    in = library.items();
  } else {
    // The set drops repeated ids. Walking the library instead of the set keeps library order: for
    // "search cat B A" with A stored before B, A is handed to the search first. An id that no item
    // carries selects nothing.
    std::set<Uuid> ids;
    for (std::size_t i = 1; i < positional.size(); ++i) ids.insert(parseId(positional[i]));
    for (const Capture& capture : library.items()) {
      if (ids.count(capture.id) != 0) in.push_back(capture);
    }
  }
  Json found = Json::array();
  for (const Capture& capture : library.searchMaterials(positional[0], in)) found.push(capture.id.string());
  Json answer = Json::object();
  answer.set("ids", std::move(found));
  context.answer(answer);
}

}  // namespace

void addSearchCommands(std::map<std::string, Command>& commands) {
  commands["search"] = {search, "search QUERY [ID ...]",
                        "Finds materials by name, note text and file content.",
                        "Letter case is ignored under your locale; accents count. No ids: every material.\n"
                        "Reads only; a missing library is an error. Answer: {\"ids\":[...]} in library order."};
}

}  // namespace stowpad::ctl
