// CardHoverReadiness: decides when a card under the pointer has been still long
// enough to show hover feedback: the pointer must rest within 1.5 points for
// 0.25 s, with samples at most 0.12 s apart, while the card itself is calm.
//
// A plain value mutated by sample(); times are the caller's. Constant time, no
// allocation; non-finite input clears it and is never stored. Not synchronised.
#pragma once

#include <optional>

#include "stowpad/geometry/values.hpp"

namespace stowpad {

class CardHoverReadiness {
 public:
  // A card faster than this (points per second) or spinning faster than
  // maximumSpin (radians per second) is not at rest.
  static constexpr double maximumSpeed = 16;
  static constexpr double maximumSpin = 0.18;

  CardHoverReadiness() = default;

  // The pointer is at p while the card moves with velocity v and angular
  // velocity w, at time t.
  void sample(Point p, Vector v, double w, double t) noexcept;

  // Whether hover feedback may show now, given the card's current motion.
  bool allowsHover(Vector v, double w) const noexcept;

  bool isReady() const noexcept { return isReady_; }
  std::optional<Point> anchor() const noexcept { return anchor_; }
  std::optional<double> stableSince() const noexcept { return stableSince_; }
  std::optional<double> previousTime() const noexcept { return previousTime_; }

 private:
  bool isReady_ = false;
  std::optional<Point> anchor_;        // where the pointer came to rest
  std::optional<double> stableSince_;  // since when it rests there
  std::optional<double> previousTime_;
};

}  // namespace stowpad
