/*
 * Keeps one process-wide hook and its context in two atomics; check asks the hook for an errno
 * value and answers 0 itself while the hook is null.
 */
#include "core/platform/fault_injection.hpp"

#include <atomic>

namespace stowpad::faults {

namespace {
std::atomic<Hook> gHook{nullptr};
std::atomic<void*> gContext{nullptr};
}  // namespace

void install(Hook hook, void* context) noexcept {
  gContext.store(context);
  gHook.store(hook);
}

void uninstall() noexcept {
  gHook.store(nullptr);
  gContext.store(nullptr);
}

int check(Operation operation) noexcept {
  const Hook hook = gHook.load(std::memory_order_relaxed);
  return hook == nullptr ? 0 : hook(operation, gContext.load(std::memory_order_relaxed));
}

}  // namespace stowpad::faults
