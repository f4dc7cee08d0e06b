#include "stowpad/platform/interruption.hpp"

#include <atomic>

namespace stowpad::interruption {

namespace {
// Lock-free, so that a signal handler may set it.
std::atomic<bool> gRequested{false};
static_assert(std::atomic<bool>::is_always_lock_free);
}  // namespace

void request() noexcept { gRequested.store(true, std::memory_order_relaxed); }

void clear() noexcept { gRequested.store(false, std::memory_order_relaxed); }

bool requested() noexcept { return gRequested.load(std::memory_order_relaxed); }

}  // namespace stowpad::interruption
