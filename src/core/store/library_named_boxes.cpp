// The named-box save of a library.
#include "stowpad/error.hpp"
#include "stowpad/library.hpp"

namespace stowpad {

void Library::saveNamedBoxes() {
  // Writing the flat way here would strand files that live in box folders.
  throw Error::application(0, "This library keeps its materials in named boxes, which this version cannot save yet.");
}

}  // namespace stowpad
