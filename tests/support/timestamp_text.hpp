// Timestamps written as ISO 8601 text in tests.
#pragma once

#include <stdexcept>
#include <string>

#include "stowpad/platform/timestamp.hpp"

namespace stowpad::testing {

inline Timestamp at(const char* iso) {
  const auto parsed = Timestamp::parseIso8601(iso);
  if (!parsed) throw std::runtime_error(std::string("bad time ") + iso);
  return *parsed;
}

}  // namespace stowpad::testing
