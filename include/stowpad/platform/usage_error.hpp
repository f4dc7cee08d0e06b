// UsageError: a wrong command line. The program prints `message` with a hint to its
// usage and exits with status 2; nothing has been done yet. Plain value.
#pragma once

#include <string>

namespace stowpad {

struct UsageError {
  std::string message;
};

}  // namespace stowpad
