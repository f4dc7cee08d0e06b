// Opens a library with the installed core and prints, as one line of JSON, how
// many visible materials and collections it has and how many materials a widget
// showing every image would show. Usage: embed LIBRARY
#include <iostream>

#include "stowpad/platform/error.hpp"
#include "stowpad/platform/json.hpp"
#include "stowpad/snapshot/widget_box_filter.hpp"
#include "stowpad/store/library.hpp"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: embed LIBRARY\n";
    return 2;
  }
  try {
    const stowpad::Library library(argv[1], stowpad::Library::Opening::existing);
    stowpad::WidgetBoxFilter images;
    images.scope = "all";
    images.type = "image";
    long long visible = 0;
    long long shown = 0;
    for (const stowpad::Capture& capture : library.items()) {
      if (capture.trashed) continue;
      ++visible;
      stowpad::WidgetMaterial material;
      material.id = capture.id;
      material.category = std::string(stowpad::rawValue(capture.displayCategory()));
      material.archived = capture.archived;
      if (images.matches(material)) ++shown;
    }
    stowpad::Json answer = stowpad::Json::object();
    answer.set("materials", visible);
    answer.set("collections", static_cast<long long>(library.collections().size()));
    answer.set("images", shown);
    std::cout << stowpad::writeJson(answer, stowpad::JsonKeyOrder::sorted) << '\n';
    return 0;
  } catch (const stowpad::Error& error) {
    std::cerr << error.description() << '\n';
    return 1;
  }
}
