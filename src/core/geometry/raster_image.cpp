#include "stowpad/geometry/raster_image.hpp"

namespace stowpad {

std::optional<std::size_t> RasterImage::pixelCount(std::int64_t width, std::int64_t height) noexcept {
  if (width <= 0 || height <= 0) return std::nullopt;
  // Divide rather than multiply, so the test itself cannot overflow.
  if (width > maximumPixelCount / height) return std::nullopt;
  return static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
}

bool RasterImage::isWellFormed() const noexcept {
  const auto count = pixelCount(width, height);
  return count && pixels.size() == *count * bytesPerPixel;
}

}  // namespace stowpad
