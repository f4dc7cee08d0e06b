// ImageAlphaMask: an image's transparency, read once: the alpha of every pixel,
// the rectangle holding its visible pixels, and whether the image has a large
// transparent part (a cut-out shape), so that clicks on transparent areas of
// a cut-out image can pass through.
//
// Immutable after creation; safe to share across threads.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "stowpad/geometry/raster_image.hpp"
#include "stowpad/geometry/values.hpp"

namespace stowpad {

class ImageAlphaMask {
 public:
  // Pixels with at least this alpha are visible (they count for `occupied`).
  static constexpr std::uint8_t visibleAlpha = 21;
  // Pixels with at most this alpha are transparent (they count for `irregular`).
  static constexpr std::uint8_t transparentAlpha = 19;
  // Share of transparent pixels above which an image is irregular: 4 % = 1/25.
  static constexpr double irregularShare = 0.04;
  // contains() needs more than this alpha: clearly opaque.
  static constexpr std::uint8_t hitAlpha = 60;

  // The mask of `image`; absent when the image has no pixels, is larger than
  // RasterImage::maximumPixelCount, is not well formed (its pixel bytes do not
  // match its size), or memory for the mask cannot be had.
  static std::optional<ImageAlphaMask> make(const RasterImage& image) noexcept;

  std::int64_t width() const noexcept { return width_; }
  std::int64_t height() const noexcept { return height_; }
  // Alpha of each pixel, row by row from the top row, left to right.
  std::span<const std::uint8_t> alpha() const noexcept { return alpha_; }
  // The smallest rectangle (pixels, origin top-left, y downward) holding every
  // visible pixel; the whole image when none is visible.
  const Rect& occupied() const noexcept { return occupied_; }
  // More than 4 % of the pixels are transparent, and at least one is visible.
  bool irregular() const noexcept { return irregular_; }

  // Whether the pixel at (x × width, y × height) is clearly opaque; x and y are
  // fractions measured from the left and top edges. False outside [0, 1) and
  // for NaN.
  bool contains(double x, double y) const noexcept;

 private:
  ImageAlphaMask() = default;

  std::int64_t width_ = 0;
  std::int64_t height_ = 0;
  std::vector<std::uint8_t> alpha_;
  Rect occupied_;
  bool irregular_ = false;
};

}  // namespace stowpad
