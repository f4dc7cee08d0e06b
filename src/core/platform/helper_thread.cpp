/*
 * Chooses from one process-wide mode, the job's size and a threshold whether work runs on the
 * object's single thread, which each start first joins.
 */
#include "core/platform/helper_thread.hpp"

#include <atomic>
#include <new>
#include <system_error>
#include <utility>

namespace stowpad {

namespace {

std::atomic<HelperThread::Mode> forcedMode{HelperThread::Mode::automatic};

}  // namespace

HelperThread::Mode HelperThread::force(Mode mode) noexcept { return forcedMode.exchange(mode); }

bool HelperThread::start(std::size_t size, std::size_t threshold, std::function<void()> work,
                         Otherwise otherwise) noexcept {
  join();
  const Mode mode = forcedMode.load();
  const bool wanted = mode == Mode::helperFirst || (mode == Mode::automatic && size >= threshold);
  if (wanted) {
    try {
      // The thread gets a copy of the work: if creating it throws, the original is still there to
      // run inline below.
      thread_ = std::thread(work);
      if (mode == Mode::helperFirst) join();
      return true;
    } catch (const std::system_error&) {
      // No thread to be had: the work is done as if none had been wanted.
    } catch (const std::bad_alloc&) {}
  }
  if (otherwise == Otherwise::runInline) work();
  return false;
}

void HelperThread::join() noexcept {
  if (thread_.joinable()) thread_.join();
}

}  // namespace stowpad
