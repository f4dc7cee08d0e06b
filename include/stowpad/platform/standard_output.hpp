// The end of a command-line run: an answer that never reached standard output
// (a full disk, a pipe whose reader is gone while SIGPIPE is ignored) is a
// failure, not a success. Free function; call it from the thread that writes.
#pragma once

#include <iosfwd>
#include <string_view>

namespace stowpad {

// Flushes `out`. When it or anything written to it before failed, writes
// "<program>: cannot write to standard output: <reason>" and a line feed to `err`
// and returns false; otherwise returns true. `reason` is the last system error
// when there is one, else "write error".
bool finishStandardOutput(std::ostream& out, std::string_view program, std::ostream& err);

}  // namespace stowpad
