// Helpers of the snapshot tests: ids from small numbers, material and pose
// builders, a fresh temporary folder per test, and an environment override.
#pragma once

#include <stdlib.h>
#include <unistd.h>

#include <array>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>

#include "support/temp_dir.hpp"
#include "stowpad/snapshot/widget_snapshot.hpp"
#include "stowpad/platform/uuid.hpp"

namespace stowpad::testing {

// A version-4 id whose last bytes hold `n`; distinct numbers give distinct ids,
// and larger numbers give larger id texts.
inline Uuid idNumber(std::uint32_t n) {
  std::array<std::uint8_t, 16> bytes{};
  bytes[6] = 0x40;
  bytes[8] = 0x80;
  bytes[12] = static_cast<std::uint8_t>(n >> 24);
  bytes[13] = static_cast<std::uint8_t>(n >> 16);
  bytes[14] = static_cast<std::uint8_t>(n >> 8);
  bytes[15] = static_cast<std::uint8_t>(n);
  return Uuid(bytes);
}

inline std::string idText(std::uint32_t n) { return idNumber(n).string(); }

inline WidgetMaterial material(std::uint32_t n, double date = 0, double width = 100, double height = 80) {
  WidgetMaterial result;
  result.id = idNumber(n);
  result.name = "Material " + std::to_string(n);
  result.category = "image";
  result.date = Timestamp{date};
  result.width = width;
  result.height = height;
  return result;
}

inline WidgetPose pose(double x, double y, double width = 40, double height = 30, double angle = 0, double z = 0) {
  return WidgetPose{x, y, width, height, angle, z};
}

// Sets (or, with nothing, unsets) an environment variable for one scope.
class ScopedEnvironment {
 public:
  ScopedEnvironment(const char* name, std::optional<std::string> value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    if (value) {
      ::setenv(name, value->c_str(), 1);
    } else {
      ::unsetenv(name);
    }
  }
  ~ScopedEnvironment() {
    if (old_) {
      ::setenv(name_, old_->c_str(), 1);
    } else {
      ::unsetenv(name_);
    }
  }
  ScopedEnvironment(const ScopedEnvironment&) = delete;
  ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;

 private:
  const char* name_;
  std::optional<std::string> old_;
};

}  // namespace stowpad::testing
