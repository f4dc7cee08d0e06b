#include "stowpad/platform/standard_output.hpp"

#include <cerrno>
#include <cstring>
#include <ostream>

namespace stowpad {

bool finishStandardOutput(std::ostream& out, std::string_view program, std::ostream& err) {
  if (out.good()) out.flush();
  if (!out.fail()) return true;
  // errno still holds the reason of the failed write(2) in practice: the writers
  // stop writing at their first failure.
  const int error = errno;
  err << program << ": cannot write to standard output: " << (error != 0 ? std::strerror(error) : "write error")
      << '\n'
      << std::flush;
  return false;
}

}  // namespace stowpad
