// ServerCaches: everything the MCP loop keeps from one request to the next to make
// reopening the library cheaper, in one object it creates and passes on. Nothing
// here changes an answer: a library and its answers are kept only while the library
// provably has not changed since it was read; otherwise each call reads and checks
// the whole library again. The command line and every other opener run without it.
// Memory: one library and its search form, at most 16 MiB of answers and 32 MiB of
// remembered texts.
// Used from the loop's one thread (LibraryOpeningCaches itself is thread-safe).
#pragma once

#include "answer_cache.hpp"
#include "query_text_matcher.hpp"
#include "stowpad/store/library_opening_caches.hpp"

namespace stowpad {

class ServerCaches {
 public:
  // Also tunes the process's allocator for a server (see the constructor). With
  // `collation`, the query searchers under its locale share it (see QueryTextMatchers).
  explicit ServerCaches(std::shared_ptr<text::LocaleCollation> collation = {});
  ServerCaches(const ServerCaches&) = delete;
  ServerCaches& operator=(const ServerCaches&) = delete;

  // The memory library.json was read into and the last large folder listing.
  LibraryOpeningCaches opening;
  // The search form of the library handed out last (about its texts' size), each
  // query's answers over it, and for the few texts it leaves open a collation
  // searcher per query with the answers for texts already seen.
  QueryTextMatchers matchers;
  // Answers to tool calls on the library handed out last.
  AnswerCache answers;
};

}  // namespace stowpad
