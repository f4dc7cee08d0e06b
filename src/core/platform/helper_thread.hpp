// HelperThread: a share of a job handed to one more thread while the caller does the
// rest, when the job is large enough to repay starting a thread. Every helper thread
// of the system is one of these, so that one rule decides when a helper pays, what
// happens when no thread can be had, and when it ends: the helper is joined by join()
// or, at the latest, when the object goes. The object outlives nothing it starts:
// whatever the work reads must outlive the HelperThread (make it a member declared
// with, and joined by, the owner of that data).
// Tests force the two orders a job can take: every helper's work done by the caller
// (Mode::inline_), or every helper started whatever the job's size and finished
// before the caller goes on (Mode::helperFirst).
// One owner thread; the mode switch is safe from any thread.
#pragma once

#include <cstddef>
#include <functional>
#include <thread>

namespace stowpad {

class HelperThread {
 public:
  enum class Mode {
    automatic,    // a helper from the job's threshold on, when a thread can be had
    inline_,      // never a helper: start() does not start one
    helperFirst,  // always a helper, and start() returns once it has finished
  };
  // What start() does with the work when no helper runs it.
  enum class Otherwise {
    leaveToCaller,  // nothing: the caller does that share itself
    runInline,      // runs the work itself before returning
  };

  // The mode of every start() from now on (for tests). Returns the mode before.
  static Mode force(Mode mode) noexcept;
  // Sets a mode for the life of the object, then puts the one before back.
  class ForcedMode {
   public:
    explicit ForcedMode(Mode mode) noexcept : before_(force(mode)) {}
    ~ForcedMode() { force(before_); }
    ForcedMode(const ForcedMode&) = delete;
    ForcedMode& operator=(const ForcedMode&) = delete;

   private:
    Mode before_;
  };

  HelperThread() = default;
  HelperThread(const HelperThread&) = delete;
  HelperThread& operator=(const HelperThread&) = delete;
  // Joins the helper.
  ~HelperThread() { join(); }

  // Hands `work` (which must not throw) to a helper when a job of `size` units
  // repays one (from `threshold` units on) and a thread can be had; otherwise does
  // what `otherwise` says. True when a helper took it. A helper still running from
  // an earlier start() is joined first.
  bool start(std::size_t size, std::size_t threshold, std::function<void()> work,
             Otherwise otherwise = Otherwise::leaveToCaller) noexcept;
  // Waits for the helper, if one runs.
  void join() noexcept;

 private:
  std::thread thread_;
};

}  // namespace stowpad
