// The records of a Library, for tests that build or damage a library's state in
// memory directly: changed in place, with nothing remembered, checked or saved.
#pragma once

#include <vector>

#include "core/store/library_internals.hpp"

namespace stowpad::testing {

inline std::vector<Capture>& records(Library& library) noexcept { return LibraryInternals::records(library); }

}  // namespace stowpad::testing
