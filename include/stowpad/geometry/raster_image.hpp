// RasterImage: a decoded image as the core sees it: width × height pixels, four
// bytes each (red, green, blue, alpha, in this order), alpha premultiplied,
// rows from the image's top row, 4 × width bytes per row, no padding.
//
// The core never decodes files; a loader outside it fills this value. A plain
// value, safe to copy and to share read-only across threads.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace stowpad {

struct RasterImage {
  // Largest image the system decodes or masks: 2^27 pixels (512 MiB of RGBA).
  static constexpr std::int64_t maximumPixelCount = std::int64_t{1} << 27;
  static constexpr std::size_t bytesPerPixel = 4;

  std::int64_t width = 0;
  std::int64_t height = 0;
  std::vector<std::uint8_t> pixels;

  // width × height when both are positive and the product is at most
  // maximumPixelCount; absent otherwise (no overflow on any input).
  static std::optional<std::size_t> pixelCount(std::int64_t width, std::int64_t height) noexcept;

  // Whether the value describes an image: a valid pixel count and exactly
  // pixelCount × 4 bytes.
  bool isWellFormed() const noexcept;

  friend bool operator==(const RasterImage&, const RasterImage&) = default;
};

}  // namespace stowpad
