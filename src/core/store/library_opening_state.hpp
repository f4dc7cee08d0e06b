// The contents of LibraryOpeningCaches, private to the store.
#pragma once

#include <mutex>

#include "core/store/owned_path_checker.hpp"
#include "stowpad/platform/file_system.hpp"
#include "stowpad/store/library_opening_caches.hpp"

namespace stowpad {

struct LibraryOpeningCaches::State {
  // The memory library.json was last read into (see fs::SpareMapping).
  std::mutex spareMutex;
  fs::SpareMapping spare;
  // The listing of the last large folder of stored files.
  OwnedPathChecker::RememberedListing listing;
};

}  // namespace stowpad
