// The contents of LibraryOpeningCaches, private to the store.
#pragma once

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <optional>

#include "core/store/reading/owned_path_checker.hpp"
#include "core/store/reading/remembered_library.hpp"
#include "stowpad/platform/file_system.hpp"
#include "stowpad/store/library_opening_caches.hpp"

namespace stowpad {

struct LibraryOpeningCaches::State {
  State(std::int64_t settledNanoseconds, std::size_t maxWatches) : remembered(settledNanoseconds, maxWatches) {}

  // The library opened last, and what the opening in progress sees (set while
  // openShared opens; Library::reload fills it).
  std::mutex libraryMutex;
  RememberedLibrary remembered;
  std::optional<RememberedLibrary::Observations> observing;

  // The memory library.json was last read into (see fs::SpareMapping).
  std::mutex spareMutex;
  fs::SpareMapping spare;
  // Listings of the folders of stored files.
  FolderListingMemory listing;
};

}  // namespace stowpad
