// ScreenshotGeometry: moving and resizing the selection rectangle of a
// screenshot editor within its bounds, and converting the selection from view
// points (y upward) into image pixels (y downward). Pure functions; safe from
// any thread.
#pragma once

#include <cstdint>

#include "stowpad/geometry/values.hpp"

namespace stowpad::ScreenshotGeometry {

// Bits of the edge mask of resized().
inline constexpr std::int64_t minXEdge = 1;
inline constexpr std::int64_t maxXEdge = 2;
inline constexpr std::int64_t minYEdge = 4;
inline constexpr std::int64_t maxYEdge = 8;
// Least side a resize leaves (a side already shorter is kept).
inline constexpr double minimumSide = 16;

// `rect` moved by `delta` but kept within `bounds`; a rectangle larger than the
// bounds is pinned to their minX or minY.
Rect moved(const Rect& rect, Vector delta, const Rect& bounds) noexcept;

// `rect` with the sides named by the bits of `edges` moved by `delta`, kept
// within `bounds`, no narrower or lower than min(its side, minimumSide).
Rect resized(const Rect& rect, Vector delta, std::int64_t edges, const Rect& bounds) noexcept;

// The pixels of an image of `pixelSize` shown at `viewSize` covered by `rect`
// (view coordinates): whole pixels, within the image; the null rect when they
// do not overlap, or when a size or the rectangle is not finite, the view size is not positive
// or the pixel size is negative.
Rect pixels(const Rect& rect, Size viewSize, Size pixelSize) noexcept;

}  // namespace stowpad::ScreenshotGeometry
