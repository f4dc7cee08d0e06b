// CardOcclusion: which cards of a pile can be seen at all. A crowded pile
// hides most of its cards under the ones above; painting them costs as much
// as painting the visible ones and changes no pixel. The test is
// conservative: a card counts as hidden only when every cell of a fine grid
// that its painting reaches is wholly inside the opaque face of some card
// above it, so culling never changes what the window shows.
//
// Coordinates are the content area's points (origin lower-left, y upward);
// what lies outside the area is clipped away and never needs painting.
// Reuses its grid between calls; one thread.
#pragma once

#include <cstdint>
#include <vector>

#include "stowpad/geometry/values.hpp"

namespace stowpad::box {

struct CardFootprint {
  Point centre;
  double angle = 0;  // radians, counter-clockwise
  Size size;         // the card as drawn
  // How far the card's painting reaches beyond its edges (shadow, outline,
  // filtering of the rotated image).
  double paintMargin = 0;
  // How far inside its edges the card's face is surely opaque (rounded
  // corners, filtering); ignored for cards that are not opaque.
  double opaqueInset = 0;
  bool opaque = true;  // its face hides what lies below it
};

class CardOcclusion {
 public:
  // Cell side of the coverage grid in points: small enough that cards
  // covered by several neighbours above them still count as hidden.
  static constexpr double kCell = 3;

  // For each card of `bottomToTop`, whether any of its painting can show in
  // `area` (a rectangle of the content area, usually all of it).
  const std::vector<bool>& visible(const std::vector<CardFootprint>& bottomToTop, Rect area);

 private:
  struct Span {
    int x0, y0, x1, y1;  // cells, half-open
  };
  Span cellsAround(Point centre, double halfW, double halfH, double angle) const;
  bool reachesUncovered(const CardFootprint& card) const;
  void cover(const CardFootprint& card);

  Rect area_;
  int columns_ = 0;
  int rows_ = 0;
  std::vector<std::uint8_t> covered_;
  std::vector<bool> visible_;
};

}  // namespace stowpad::box
