// PileArrival: where newly arrived cards start their fall into a pile. Each card
// starts at a random horizontal place, a random height above the visible area,
// chosen so that cards falling together overlap as little as possible.
//
// Pure functions of their arguments and of the caller's random generator, so a
// seeded generator gives repeatable placements on every standard library.
// Safe from any thread as long as each thread uses its own generator.
#pragma once

#include <algorithm>
#include <cassert>
#include <cmath>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <random>
#include <span>
#include <vector>

#include "stowpad/geometry/values.hpp"

namespace stowpad {

// A uniform random bit generator whose results cover all 64-bit values
// (std::mt19937_64 is one), whatever unsigned type it declares them in.
template <class G>
concept FullRange64BitGenerator =
    std::uniform_random_bit_generator<G> && std::unsigned_integral<typename G::result_type> &&
    (sizeof(typename G::result_type) == 8) && (G::min() == 0) &&
    (G::max() == std::numeric_limits<std::uint64_t>::max());

namespace PileArrival {

inline constexpr double minimumScale = 0.72;
// Height of the drop zone per point of width, as a fraction of the cards' area.
inline constexpr double dropZoneDensity = 0.65;
inline constexpr double minimumDropZone = 120;
inline constexpr double maximumDropZone = 1400;
// Between a card and the side edges, and between the top edge and a card's lower edge.
inline constexpr double margin = 8;
// Half extents of a card's collision box as fractions of its scaled size: the
// box is 83 % × 72 % of the card, centred, so slight visual overlaps are allowed.
inline constexpr double collisionHalfWidth = 0.415;
inline constexpr double collisionHalfHeight = 0.36;
inline constexpr int maximumCandidates = 32;

// One draw, mapped to the closed range [low, high]: the top 53 bits of the
// draw over 2^53 − 1 give a fraction in [0, 1] whose 2^53 values are equally
// likely and include both ends. Plain IEEE arithmetic, so every standard
// library gives the same value for the same draw.
template <FullRange64BitGenerator G>
double uniformClosed(G& generator, double low, double high) {
  constexpr double kSteps = 9007199254740991.0;  // 2^53 − 1, exact in a double
  const double fraction = static_cast<double>(static_cast<std::uint64_t>(generator()) >> 11) / kSteps;
  // Rounding of low + fraction × (high − low) may step past high; never return it.
  return std::min(low + fraction * (high - low), high);
}

namespace detail {

// A card dimension that is not finite or is negative counts as 0, so a bad
// size cannot turn every later placement into NaN.
inline double dimension(double value) noexcept { return std::isfinite(value) && value > 0 ? value : 0.0; }

inline double cardScale(double scale) noexcept {
  if (!std::isfinite(scale)) return 1;
  if (scale < minimumScale) return minimumScale;
  return std::min(scale, 1.0);
}

inline Rect collisionBox(Point centre, double w, double h) noexcept {
  const double hw = collisionHalfWidth * w;
  const double hh = collisionHalfHeight * h;
  return Rect(centre.x - hw, centre.y - hh, 2 * hw, 2 * hh);
}

}  // namespace detail

// Writes one start point (the card's centre) per size into out, in the order
// of sizes; out must be at least as long as sizes (only sizes.size() points
// are written). sizes are the natural card sizes in points; viewport the
// content area; scale the pile's card scale. Draws exactly two values per
// candidate (x, then the height above the zone's floor) and tries at most
// maximumCandidates places per card, so it always ends, whatever the
// generator returns. Allocates nothing; quadratic in the number of cards.
template <FullRange64BitGenerator G>
void positions(std::span<const Size> sizes, Size viewport, double scale, G& generator, std::span<Point> out) {
  assert(out.size() >= sizes.size());
  if (sizes.empty()) return;
  // A viewport side that is not finite counts as none at all.
  const double width = std::max(std::isfinite(viewport.width) ? viewport.width : 0.0, 1.0);
  const double top = std::isfinite(viewport.height) ? viewport.height : 0.0;
  const double k = detail::cardScale(scale);

  double area = 0;
  for (const Size& s : sizes) area += (k * detail::dimension(s.width)) * (k * detail::dimension(s.height));
  const double span = std::clamp(area / width * dropZoneDensity, minimumDropZone, maximumDropZone);

  for (std::size_t i = 0; i < sizes.size(); ++i) {
    const double w = k * detail::dimension(sizes[i].width);
    const double h = k * detail::dimension(sizes[i].height);
    const double sideMargin = std::min(w / 2 + margin, width / 2);

    Point best;
    double bestOverlap = std::numeric_limits<double>::infinity();
    for (int candidate = 0; candidate < maximumCandidates; ++candidate) {
      const double x = uniformClosed(generator, sideMargin, width - sideMargin);
      const double e = uniformClosed(generator, 0.0, span);
      const Point centre{x, top + h / 2 + margin + e};

      // Cards of the other parity fall in the other wave, so only cards of the
      // same parity can collide in flight.
      if (i < 2) {
        best = centre;
        break;
      }
      const Rect box = detail::collisionBox(centre, w, h);
      double overlap = 0;
      for (std::size_t j = i % 2; j < i; j += 2) {
        const Rect other = detail::collisionBox(out[j], k * detail::dimension(sizes[j].width),
                                                k * detail::dimension(sizes[j].height));
        const Rect common = box.intersection(other);
        if (!common.isNull()) overlap += common.width() * common.height();
      }
      // The first candidate is always a fallback, even if its overlap could
      // not be compared (it overflowed).
      if (candidate == 0 || overlap < bestOverlap) {
        bestOverlap = overlap;
        best = centre;
      }
      if (overlap == 0) break;
    }
    out[i] = best;
  }
}

// As above, returning the start points in a new vector.
template <FullRange64BitGenerator G>
std::vector<Point> positions(std::span<const Size> sizes, Size viewport, double scale, G& generator) {
  std::vector<Point> result(sizes.size());
  positions(sizes, viewport, scale, generator, std::span<Point>(result));
  return result;
}

}  // namespace PileArrival
}  // namespace stowpad
