#include "stowpad/motion/settle_motion.hpp"

#include <cmath>
#include <numbers>

namespace stowpad::SettleMotion {

namespace {

constexpr double kFirstBurst = 0.05;
constexpr double kSecondBurst = 0.55;
constexpr double kBurstLength = 0.35;
constexpr double kCyclesPerBurst = 3;
constexpr double kHorizontalAmplitude = 3.5;
constexpr double kVerticalAmplitude = 1.4;
// The vertical part leads, so the box traces a loop rather than a line.
constexpr double kVerticalLead = std::numbers::pi / 3;

}  // namespace

Vector offset(double t) noexcept {
  // NaN fails every comparison below; turn it away explicitly.
  if (!std::isfinite(t) || t <= 0 || t >= 1) return {};
  const double u = ((t < 0.5) ? t - kFirstBurst : t - kSecondBurst) / kBurstLength;
  if (u <= 0 || u >= 1) return {};
  const double a = std::sin(std::numbers::pi * u);
  const double theta = 2 * std::numbers::pi * kCyclesPerBurst * u;
  return {kHorizontalAmplitude * a * a * std::sin(theta), kVerticalAmplitude * a * a * std::sin(theta + kVerticalLead)};
}

}  // namespace stowpad::SettleMotion
