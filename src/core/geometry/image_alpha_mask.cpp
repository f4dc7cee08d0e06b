#include "stowpad/geometry/image_alpha_mask.hpp"

#include <algorithm>
#include <cmath>
#include <new>

namespace stowpad {

std::optional<ImageAlphaMask> ImageAlphaMask::make(const RasterImage& image) noexcept {
  if (!image.isWellFormed()) return std::nullopt;
  const std::size_t w = static_cast<std::size_t>(image.width);
  const std::size_t h = static_cast<std::size_t>(image.height);

  ImageAlphaMask mask;
  try {
    mask.alpha_.resize(w * h);
  } catch (const std::bad_alloc&) {
    return std::nullopt;
  }
  mask.width_ = image.width;
  mask.height_ = image.height;

  // The raster already is premultiplied RGBA from the top row, so drawing it
  // into such a bitmap would leave every byte as it is: alpha is byte 3.
  std::size_t minRow = h, maxRow = 0, minColumn = w, maxColumn = 0;
  std::uint64_t transparent = 0;
  const std::uint8_t* pixel = image.pixels.data();
  for (std::size_t row = 0; row < h; ++row) {
    for (std::size_t column = 0; column < w; ++column, pixel += RasterImage::bytesPerPixel) {
      const std::uint8_t a = pixel[3];
      mask.alpha_[row * w + column] = a;
      if (a >= visibleAlpha) {
        minRow = std::min(minRow, row);
        maxRow = std::max(maxRow, row);
        minColumn = std::min(minColumn, column);
        maxColumn = std::max(maxColumn, column);
      } else if (a <= transparentAlpha) {
        ++transparent;
      }
    }
  }

  if (minRow == h) {
    mask.occupied_ = Rect(0, 0, static_cast<double>(w), static_cast<double>(h));
    mask.irregular_ = false;
  } else {
    mask.occupied_ = Rect(static_cast<double>(minColumn), static_cast<double>(minRow),
                          static_cast<double>(maxColumn - minColumn + 1), static_cast<double>(maxRow - minRow + 1));
    // transparent ÷ (w × h) > 1/25, in integers so that exactly 4 % is not irregular.
    mask.irregular_ = transparent * 25 > static_cast<std::uint64_t>(w) * h;
  }
  return mask;
}

bool ImageAlphaMask::contains(double x, double y) const noexcept {
  if (!(x >= 0 && x < 1 && y >= 0 && y < 1)) return false;
  // The products can round up to the full size for x or y just below 1.
  const auto row = std::min(static_cast<std::int64_t>(y * static_cast<double>(height_)), height_ - 1);
  const auto column = std::min(static_cast<std::int64_t>(x * static_cast<double>(width_)), width_ - 1);
  return alpha_[static_cast<std::size_t>(row * width_ + column)] > hitAlpha;
}

}  // namespace stowpad
