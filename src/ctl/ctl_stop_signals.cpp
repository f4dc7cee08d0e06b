#include "ctl_stop_signals.hpp"

#include <csignal>

#include "stowpad/platform/interruption.hpp"

namespace stowpad::ctl {

namespace {

// The signal that asked to stop, 0 while none did.
volatile std::sig_atomic_t gArrived = 0;

void onStopSignal(int signal) {
  gArrived = signal;
  interruption::request();
}

}  // namespace

StopSignals::StopSignals() {
  gArrived = 0;
  struct sigaction action {};
  action.sa_handler = onStopSignal;
  sigemptyset(&action.sa_mask);
  // Restarted calls: the copies look at the request between slices.
  action.sa_flags = SA_RESTART;
  for (std::size_t i = 0; i < kSignals.size(); ++i) {
    if (::sigaction(kSignals[i], nullptr, &previous_[i]) != 0 || previous_[i].sa_handler == SIG_IGN) continue;
    caught_[i] = ::sigaction(kSignals[i], &action, nullptr) == 0;
  }
}

StopSignals::~StopSignals() {
  for (std::size_t i = 0; i < kSignals.size(); ++i) {
    if (caught_[i]) ::sigaction(kSignals[i], &previous_[i], nullptr);
  }
  const int arrived = gArrived;
  gArrived = 0;
  interruption::clear();
  if (arrived != 0) ::raise(arrived);
}

}  // namespace stowpad::ctl
