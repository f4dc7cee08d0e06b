// StopSignals: lets an operation that copies files clean up after Ctrl-C. While one
// lives, SIGINT, SIGTERM and SIGHUP do not end the process at once: they request an
// interruption (stowpad/platform/interruption.hpp), so that a copy in progress stops
// at its next slice and the failing operation removes what it made. When the object
// goes away, the previous handlers come back and a signal that arrived meanwhile is
// raised again, so the process still ends as that signal ends it (after the clean-up,
// or after the operation completed if it came too late to stop it). A signal the
// process ignores stays ignored.
// One object at a time, made and destroyed by the main thread.
#pragma once

#include <signal.h>

#include <array>

namespace stowpad::ctl {

class StopSignals {
 public:
  StopSignals();
  ~StopSignals();
  StopSignals(const StopSignals&) = delete;
  StopSignals& operator=(const StopSignals&) = delete;

 private:
  static constexpr std::array<int, 3> kSignals{SIGINT, SIGTERM, SIGHUP};
  std::array<struct sigaction, kSignals.size()> previous_{};
  std::array<bool, kSignals.size()> caught_{};
};

}  // namespace stowpad::ctl
