#include "stowpad/motion/pile_packing.hpp"

#include <algorithm>
#include <array>
#include <cmath>

namespace stowpad {

namespace {

// Height of the box chrome above the pile that cards never fill.
constexpr double kReservedHeight = 114;
// A card's top sits this far above what the pile's height should count.
constexpr double kTopAllowance = 4;
constexpr int kColumns = 16;

}  // namespace

double PilePacking::boundedScale(double scale) noexcept {
  if (!std::isfinite(scale)) return 1;
  const double s = std::max(scale, minimumScale);
  return s >= 1 ? 1 : s;
}

double PilePacking::scaleAfterShake(double currentScale, std::optional<double> fullness) noexcept {
  const double r = boundedScale(currentScale);
  if (!fullness || !std::isfinite(*fullness) || *fullness < 0) return r;
  if (*fullness <= comfortable || r <= minimumScale) {
    isReducing_ = false;
    return r;
  }
  if (*fullness >= crowded) isReducing_ = true;
  return isReducing_ ? std::max(r * 0.95, minimumScale) : r;
}

double PilePacking::scaleDuringShake(double current, double restingHeight, double restingScale,
                                     std::optional<double> liveHeight, double duration) noexcept {
  if (!std::isfinite(current)) current = 1;
  if (restingHeight >= crowded) isReducing_ = true;
  if (!isReducing_) return current;

  // Fullness grows with the square of the scale (card area).
  const double ratio = current / restingScale;
  double estimate = restingHeight * ratio * ratio;
  if (liveHeight && *liveHeight < estimate) estimate = *liveHeight;

  if (estimate <= comfortable || current <= minimumScale) {
    isReducing_ = false;
    return current;
  }

  const double goal = current * std::sqrt(comfortable / estimate);
  const double step = duration > 0 ? 0.09 * std::min(duration, 0.25) : 0.0;  // NaN counts as no time
  const double lowered = current - step;
  // An estimate that is not a number leaves goal NaN: the comparison fails and
  // the scale steps down towards the minimum instead.
  if (goal >= minimumScale) return std::max(goal, lowered);
  return std::max(lowered, minimumScale);
}

std::optional<double> PilePacking::fullness(std::span<const Rect> settledFrames, Size viewport) noexcept {
  if (!std::isfinite(viewport.width) || !std::isfinite(viewport.height)) return std::nullopt;
  if (!(viewport.width > 0) || !(viewport.height > kReservedHeight)) return std::nullopt;
  if (settledFrames.size() < 3) return 0.0;

  std::array<double, kColumns> columns{};
  for (int u = 0; u < kColumns; ++u) {
    const double probe = viewport.width * (u + 0.5) * 0.0625;
    // The second-highest card top: a single card standing up does not count.
    double highest = -1;
    double second = -1;
    for (const Rect& frame : settledFrames) {
      if (frame.isNull() || !std::isfinite(frame.minX()) || !std::isfinite(frame.maxY())) continue;
      if (!(frame.minX() <= probe && probe <= frame.maxX())) continue;
      const double top = std::max(frame.maxY() - kTopAllowance, 0.0);
      if (top > highest) {
        second = highest;
        highest = top;
      } else if (top > second) {
        second = top;
      }
    }
    columns[u] = second < 0 ? 0 : second;
  }
  std::sort(columns.begin(), columns.end());
  const double median = (columns[7] + columns[8]) / 2;
  return median / (viewport.height - kReservedHeight);
}

}  // namespace stowpad
