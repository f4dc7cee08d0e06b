// PilePacking: decides how far to shrink the cards of a crowded pile, during and
// after a shake, and measures how full a pile is.
//
// The value remembers one thing between calls, whether the pile is being shrunk
// (isReducing): shrinking starts when the pile is crowded and goes on until it
// is comfortable or the cards reach minimumScale. Plain value; not synchronised.
#pragma once

#include <optional>
#include <span>

#include "stowpad/geometry/values.hpp"

namespace stowpad {

class PilePacking {
 public:
  static constexpr double minimumScale = 0.72;
  // Fullness at which shrinking starts.
  static constexpr double crowded = 0.75;
  // Fullness at which shrinking stops.
  static constexpr double comfortable = 0.55;

  PilePacking() = default;

  bool isReducing() const noexcept { return isReducing_; }

  // A card scale within [minimumScale, 1]; a value that is not finite gives 1.
  static double boundedScale(double scale) noexcept;

  // The scale to use after a shake has ended, given the pile's fullness (absent
  // when unknown). Each call while reducing shrinks by 5 %.
  double scaleAfterShake(double currentScale, std::optional<double> fullness) noexcept;

  // The scale to use during a shake. restingHeight is the fullness when the pile
  // last rested, at restingScale; liveHeight, when present, the fullness now;
  // duration the time step in seconds. The scale falls towards the one that
  // would make the pile comfortable by at most 0.09 per second. A non-finite
  // current scale counts as 1, a non-finite or negative duration as no time.
  double scaleDuringShake(double current, double restingHeight, double restingScale,
                          std::optional<double> liveHeight, double duration) noexcept;

  // How full a pile is: the median over 16 columns of the second-highest resting
  // card top, as a fraction of the usable height (viewport height − 114).
  // settledFrames are the resting cards in content coordinates (y upward).
  // Absent when the viewport is not finite, not wider than 0 or not taller
  // than 114. Linear in the number of frames; no allocation.
  static std::optional<double> fullness(std::span<const Rect> settledFrames, Size viewport) noexcept;

  friend bool operator==(const PilePacking&, const PilePacking&) = default;

 private:
  bool isReducing_ = false;
};

}  // namespace stowpad
