// Interruption: a process-wide request that copies of file content stop early. A
// program that catches SIGINT or SIGTERM (see stowpadctl) sets it from its signal
// handler; every copy in progress (copyFileExclusive, copyTree, moveItem across file
// systems) then stops at its next slice of a few megabytes and fails with a POSIX
// EINTR error, so that the operation it belongs to removes what it made on its usual
// failure path. Nothing else looks at it.
// request() is async-signal-safe; all three are safe from any thread.
#pragma once

namespace stowpad::interruption {

// Asks the copies in progress, and every later one, to stop.
void request() noexcept;
// Withdraws the request: copies run to their end again.
void clear() noexcept;
// Whether a request stands.
bool requested() noexcept;

}  // namespace stowpad::interruption
