/*
 * Resolves a relative path below a root through safe_path::resolveBelow, whose errors reach the
 * caller.
 */
#include "stowpad/store/library_path.hpp"

#include "stowpad/platform/safe_path.hpp"

namespace stowpad {

std::string LibraryPath::child(std::string_view relativePath, std::string_view root) {
  return safe_path::resolveBelow(relativePath, root);
}

}  // namespace stowpad
