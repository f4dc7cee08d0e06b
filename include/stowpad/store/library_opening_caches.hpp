// LibraryOpeningCaches: what a process that opens the same library again and again
// (the MCP server, which reopens it on every tool call) keeps from one opening to
// the next. Nothing in it changes what an opening finds: memory and folder listings
// are used again only while they provably have not changed, and a whole library
// (Library::openShared) only while nothing it was read from has changed
// since, so that a fresh opening would find the very same records and errors.
// Only the code that creates one and passes it to the library's openers uses it.
// Safe to share between threads.
#pragma once

#include <chrono>
#include <cstddef>
#include <memory>

namespace stowpad {

class LibraryOpeningCaches {
 public:
  // A whole library is kept while inotify watches on its root, library.json and
  // every folder its checks relied on (at most `maxWatches` of them: the user's
  // watch limit is shared with every other program) have seen nothing. Without
  // them (no inotify, a watch that could not be set, more folders) it is kept by
  // comparing timestamps, and these (of library.json and of folders) are trusted
  // only when they were at least `settled` old when read: a change within one clock
  // tick of them could otherwise go unseen. Tests shorten the interval, and set
  // `maxWatches` to 0, to exercise what is kept either way.
  static constexpr std::size_t kDefaultMaxWatches = 16384;
  explicit LibraryOpeningCaches(std::chrono::nanoseconds settled = std::chrono::seconds(2),
                                std::size_t maxWatches = kDefaultMaxWatches);
  ~LibraryOpeningCaches();
  LibraryOpeningCaches(const LibraryOpeningCaches&) = delete;
  LibraryOpeningCaches& operator=(const LibraryOpeningCaches&) = delete;

  struct State;  // defined by the store
  State& state() noexcept { return *state_; }

 private:
  std::unique_ptr<State> state_;
};

}  // namespace stowpad
