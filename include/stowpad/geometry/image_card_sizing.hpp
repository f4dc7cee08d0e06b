// ImageCardSizing: how big the card of an image material is: small, medium or
// large by the image's area, wider for very elongated images, never larger than
// the image's own pixels at a display scale of 2, plus a fixed inset.
// Constants and pure functions; safe from any thread.
#pragma once

#include "stowpad/geometry/values.hpp"

namespace stowpad::ImageCardSizing {

// Points on each side of the picture.
inline constexpr double imageInset = 4;
// The card of an image whose size is unknown or broken.
inline constexpr Size defaultCardSize{84, 70};
// Display scale the card sizes are designed for (pixels per point).
inline constexpr double designDisplayScale = 2;
// Images whose longer side is at least this many times the shorter are elongated.
inline constexpr double elongatedAspect = 3;

// Size classes by the geometric mean of the pixel sides, √(w × h): below 256,
// below 1024, and above. The picture fits a square of the class's edge.
inline constexpr double smallClassLimit = 256;
inline constexpr double mediumClassLimit = 1024;
inline constexpr double smallEdge = 72;
inline constexpr double mediumEdge = 94;
inline constexpr double largeEdge = 118;
inline constexpr double smallElongatedEdge = 160;
inline constexpr double mediumElongatedEdge = 180;
inline constexpr double largeElongatedEdge = 200;

// The card size for an image of `sourcePixels`; defaultCardSize when a side is
// not a finite positive number.
Size cardSize(Size sourcePixels) noexcept;

// The picture's size in points for an image of `pixels` fitted into `bounds`
// (points) on a display with `displayScale` pixels per point: aspect kept,
// within the bounds, never more than one image pixel per display pixel.
// (0, 0) when any argument is not a finite positive number.
Size fittedSize(Size pixels, Size bounds, double displayScale) noexcept;

}  // namespace stowpad::ImageCardSizing
