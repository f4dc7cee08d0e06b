// ServerCaches: everything the MCP loop keeps from one request to the next to make
// reopening the library cheaper, in one object it creates and passes on. Nothing
// here changes an answer: each call still reads and checks the whole library. The
// command line and every other opener of a library run without it.
// Used from the loop's one thread (LibraryOpeningCaches itself is thread-safe).
#pragma once

#include "query_text_matcher.hpp"
#include "stowpad/store/library_opening_caches.hpp"

namespace stowpad {

class ServerCaches {
 public:
  // Also tunes the process's allocator for a server (see the constructor).
  ServerCaches();
  ServerCaches(const ServerCaches&) = delete;
  ServerCaches& operator=(const ServerCaches&) = delete;

  // The memory library.json was read into and the last large folder listing.
  LibraryOpeningCaches opening;
  // A collation searcher per query, and the answers for texts already seen. Measured
  // at 10k records with each trick left out in turn (same run, machine at load 7):
  // without remembered answers a call took 1.3-1.7x as long.
  QueryTextMatchers matchers{QueryTextMatchers::Answers::remember};
};

}  // namespace stowpad
