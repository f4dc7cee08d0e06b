/*
 * Derives a card's size from its picture's pixel size. cardSize picks a square bounding box by
 * area and shape, fittedSize scales the picture into it, and the inset is added on every side.
 */
#include "stowpad/geometry/image_card_sizing.hpp"

#include <algorithm>
#include <cmath>

namespace stowpad::ImageCardSizing {

namespace {

bool isFinitePositive(double value) noexcept { return std::isfinite(value) && value > 0; }

}  // namespace

Size fittedSize(Size pixels, Size bounds, double displayScale) noexcept {
  if (!isFinitePositive(pixels.width) || !isFinitePositive(pixels.height) || !isFinitePositive(bounds.width) ||
      !isFinitePositive(bounds.height) || !isFinitePositive(displayScale)) {
    return {0, 0};
  }
  // The smallest factor keeps the aspect ratio and respects both bounds, while 1 / displayScale
  // limits enlargement: 400 × 200 in 300 × 300 at scale 2 gives min(0.75, 1.5, 0.5) = 0.5, so 200
  // × 100.
  const double k = std::min({bounds.width / pixels.width, bounds.height / pixels.height, 1 / displayScale});
  const Size fitted{pixels.width * k, pixels.height * k};
  // Only denormal scales or pixel sides can overflow here.
  return fitted.isFinite() ? fitted : Size{0, 0};
}

Size cardSize(Size sourcePixels) noexcept {
  const double w = sourcePixels.width;
  const double h = sourcePixels.height;
  if (!isFinitePositive(w) || !isFinitePositive(h)) return defaultCardSize;

  // w × h may overflow to infinity, which still lands in the largest class.
  const double g = std::sqrt(w * h);
  const bool elongated = std::max(w / h, h / w) >= elongatedAspect;
  double edge;
  // g is the side of a square of equal area, so 400 × 100 is classed like 200 × 200. A g equal to
  // a limit belongs to the larger class.
  if (g < smallClassLimit) {
    edge = elongated ? smallElongatedEdge : smallEdge;
  } else if (g < mediumClassLimit) {
    edge = elongated ? mediumElongatedEdge : mediumEdge;
  } else {
    edge = elongated ? largeElongatedEdge : largeEdge;
  }
  const Size picture = fittedSize(sourcePixels, {edge, edge}, designDisplayScale);
  return {picture.width + 2 * imageInset, picture.height + 2 * imageInset};
}

}  // namespace stowpad::ImageCardSizing
