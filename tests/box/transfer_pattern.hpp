// The picture the screenshot test puts on the screen: every pixel's colour
// follows from its place, so any part of it is known exactly.
#pragma once

#include <cstdint>

namespace stowpad::box {

// 0xRRGGBB of the pixel at column x, row y of the pattern.
inline std::uint32_t patternPixel(int x, int y) {
  const auto r = static_cast<std::uint32_t>((x * 5 + y * 3) & 0xff);
  const auto g = static_cast<std::uint32_t>((x * 11) & 0xff);
  const auto b = static_cast<std::uint32_t>((y * 7 + 40) & 0xff);
  return (r << 16) | (g << 8) | b;
}

}  // namespace stowpad::box
