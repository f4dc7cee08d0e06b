// LibraryOpeningCaches: what a process that opens the same library again and again
// (the MCP server, which reopens it on every tool call) keeps from one opening to
// the next. Nothing in it changes what an opening finds: every record and every
// path is still read and checked; only memory and folder listings that provably
// have not changed are used again. Only the code that creates one and passes it to
// Library::readExisting uses it. Safe to share between threads.
#pragma once

#include <memory>

namespace stowpad {

class LibraryOpeningCaches {
 public:
  LibraryOpeningCaches();
  ~LibraryOpeningCaches();
  LibraryOpeningCaches(const LibraryOpeningCaches&) = delete;
  LibraryOpeningCaches& operator=(const LibraryOpeningCaches&) = delete;

  struct State;  // defined by the store
  State& state() noexcept { return *state_; }

 private:
  std::unique_ptr<State> state_;
};

}  // namespace stowpad
