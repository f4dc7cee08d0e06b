#include "card_occlusion.hpp"

#include <algorithm>
#include <cmath>

namespace stowpad::box {
namespace {

bool isFinite(const CardFootprint& card) {
  return card.centre.isFinite() && std::isfinite(card.angle) && std::isfinite(card.size.width) &&
         std::isfinite(card.size.height);
}

// A cell's centre relative to a card's centre, in the card's own axes.
struct Local {
  double u, v;
};

}  // namespace

CardOcclusion::Span CardOcclusion::cellsAround(Point centre, double halfW, double halfH, double angle) const {
  const double c = std::abs(std::cos(angle));
  const double s = std::abs(std::sin(angle));
  const double extentX = halfW * c + halfH * s;
  const double extentY = halfW * s + halfH * c;
  const auto column = [&](double x) { return std::clamp(static_cast<int>(std::floor((x - area_.minX()) / kCell)), 0, columns_); };
  const auto row = [&](double y) { return std::clamp(static_cast<int>(std::floor((y - area_.minY()) / kCell)), 0, rows_); };
  return Span{column(centre.x - extentX), row(centre.y - extentY), std::min(column(centre.x + extentX) + 1, columns_),
              std::min(row(centre.y + extentY) + 1, rows_)};
}

// Whether some cell that the card's painting touches is not yet covered.
bool CardOcclusion::reachesUncovered(const CardFootprint& card) const {
  const double halfW = card.size.width / 2 + card.paintMargin;
  const double halfH = card.size.height / 2 + card.paintMargin;
  const double c = std::cos(card.angle);
  const double s = std::sin(card.angle);
  // Half the cell's extent along either of the card's axes.
  const double reach = kCell / 2 * (std::abs(c) + std::abs(s));
  const Span span = cellsAround(card.centre, halfW, halfH, card.angle);
  for (int y = span.y0; y < span.y1; ++y) {
    const double dy = area_.minY() + (y + 0.5) * kCell - card.centre.y;
    const std::uint8_t* row = covered_.data() + static_cast<std::ptrdiff_t>(y) * columns_;
    for (int x = span.x0; x < span.x1; ++x) {
      if (row[x] != 0) continue;
      const double dx = area_.minX() + (x + 0.5) * kCell - card.centre.x;
      const Local local{dx * c + dy * s, dy * c - dx * s};
      // Separating axes: the cell's own axes hold by the span; the card's decide.
      if (std::abs(local.u) <= halfW + reach && std::abs(local.v) <= halfH + reach) return true;
    }
  }
  return false;
}

// Marks the cells lying wholly inside the card's opaque face.
void CardOcclusion::cover(const CardFootprint& card) {
  const double halfW = card.size.width / 2 - card.opaqueInset;
  const double halfH = card.size.height / 2 - card.opaqueInset;
  if (!(halfW > 0 && halfH > 0)) return;
  const double c = std::cos(card.angle);
  const double s = std::sin(card.angle);
  const double reach = kCell / 2 * (std::abs(c) + std::abs(s));
  if (halfW <= reach || halfH <= reach) return;
  const Span span = cellsAround(card.centre, halfW, halfH, card.angle);
  for (int y = span.y0; y < span.y1; ++y) {
    const double dy = area_.minY() + (y + 0.5) * kCell - card.centre.y;
    std::uint8_t* row = covered_.data() + static_cast<std::ptrdiff_t>(y) * columns_;
    for (int x = span.x0; x < span.x1; ++x) {
      const double dx = area_.minX() + (x + 0.5) * kCell - card.centre.x;
      const Local local{dx * c + dy * s, dy * c - dx * s};
      if (std::abs(local.u) + reach <= halfW && std::abs(local.v) + reach <= halfH) row[x] = 1;
    }
  }
}

const std::vector<bool>& CardOcclusion::visible(const std::vector<CardFootprint>& bottomToTop, Rect area) {
  area_ = area;
  columns_ = std::isfinite(area.width()) && area.width() > 0 ? static_cast<int>(std::ceil(area.width() / kCell)) : 0;
  rows_ = std::isfinite(area.height()) && area.height() > 0 ? static_cast<int>(std::ceil(area.height() / kCell)) : 0;
  covered_.assign(static_cast<std::size_t>(columns_) * static_cast<std::size_t>(rows_), 0);
  visible_.assign(bottomToTop.size(), false);
  for (std::size_t n = bottomToTop.size(); n-- > 0;) {
    const CardFootprint& card = bottomToTop[n];
    if (!isFinite(card)) {
      visible_[n] = true;  // nothing is known of where it paints: it is painted
      continue;
    }
    visible_[n] = reachesUncovered(card);
    // A hidden card's face lies inside cells covered already.
    if (visible_[n] && card.opaque) cover(card);
  }
  return visible_;
}

}  // namespace stowpad::box
