// A fault-injection harness over faults::install: makes the Nth create, write,
// rename, copy or remove step of the file layer fail, and runs an operation once
// for every N it reaches. Installs a process-wide hook: use from one thread.
#pragma once

#include <cerrno>
#include <cstddef>
#include <functional>
#include <optional>

#include "core/platform/fault_injection.hpp"

namespace stowpad::testing {

class FaultPlan {
 public:
  // Fails step number `failAt` (1-based; 0 = never) with `error`, counting only
  // `only` when given, else every step.
  explicit FaultPlan(std::size_t failAt, std::optional<faults::Operation> only = std::nullopt, int error = EIO)
      : failAt_(failAt), only_(only), error_(error) {
    faults::install(&FaultPlan::hook, this);
  }
  FaultPlan(const FaultPlan&) = delete;
  FaultPlan& operator=(const FaultPlan&) = delete;
  ~FaultPlan() { faults::uninstall(); }

  std::size_t steps() const noexcept { return steps_; }
  bool fired() const noexcept { return fired_; }

 private:
  static int hook(faults::Operation operation, void* context) {
    auto* plan = static_cast<FaultPlan*>(context);
    if (plan->only_ && *plan->only_ != operation) return 0;
    if (++plan->steps_ != plan->failAt_) return 0;
    plan->fired_ = true;
    return plan->error_;
  }

  std::size_t failAt_;
  std::optional<faults::Operation> only_;
  int error_;
  std::size_t steps_ = 0;
  bool fired_ = false;
};

// For N = 1, 2, ...: `prepare()` builds a fresh state, then `run()` is called with the
// Nth file step failing, then `verify(N, failed)` checks the outcome (`failed`: run
// threw). Stops after the first N that the run no longer reaches (the run then
// completed untouched), or after `limit` rounds. Returns how many faults fired.
inline std::size_t forEveryFault(const std::function<void()>& prepare, const std::function<void()>& run,
                                 const std::function<void(std::size_t n, bool failed)>& verify,
                                 std::size_t limit = 1000) {
  std::size_t fired = 0;
  for (std::size_t n = 1; n <= limit; ++n) {
    prepare();
    bool failed = false;
    bool reached = false;
    {
      FaultPlan plan(n);
      try {
        run();
      } catch (...) {
        failed = true;
      }
      reached = plan.fired();
    }
    verify(n, failed);
    if (!reached) break;
    ++fired;
  }
  return fired;
}

}  // namespace stowpad::testing
