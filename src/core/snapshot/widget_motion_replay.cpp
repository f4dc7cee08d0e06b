#include "stowpad/snapshot/widget_motion_replay.hpp"

#include <algorithm>
#include <cmath>

namespace stowpad {

namespace {

// Smallest time span between two keyframes used as a divisor.
constexpr double kShortestSpan = 0.0001;
// Weight of one radian of angle deviation against one point of position deviation.
constexpr double kAngleWeight = 40;
// A deviation must exceed this to add a keyframe.
constexpr double kDeviationThreshold = 1;
// Most keyframes transitionSamples() returns.
constexpr std::size_t kMostSamples = 18;
// A card counts as entered when min(0.4 × half its vertical extent, 8) canvas
// points of it are inside the canvas.
constexpr double kEntranceShare = 0.4;
constexpr double kLongestEntrance = 8;
// The reference card of a fall must travel more than this many points.
constexpr double kShortestFall = 1;
// Progress this close to 1 counts as arrived.
constexpr double kArrivalTolerance = 0.015;
// Smallest determinant of the least-squares fit.
constexpr double kSmallestDeterminant = 0.00001;
// Shortest fall duration in seconds.
constexpr double kShortestFallDuration = 0.12;

struct Keyframe {
  double time;
  const WidgetPose* pose;
};

std::vector<Keyframe> keyframes(const std::vector<WidgetMotionFrame>& frames, std::string_view cardID) {
  std::vector<Keyframe> result;
  for (const WidgetMotionFrame& frame : frames) {
    const auto found = frame.poses.find(cardID);
    if (found != frame.poses.end()) result.push_back({frame.time, &found->second});
  }
  return result;
}

double lerp(double from, double to, double u) noexcept { return from + (to - from) * u; }

double endTime(const std::vector<WidgetMotionFrame>& frames) noexcept {
  return frames.empty() ? 0 : frames.back().time;
}

}  // namespace

double WidgetMotionReplay::duration() const noexcept {
  if (frames.empty()) return shortestDuration;
  return std::min(std::max(endTime(frames), shortestDuration), longestDuration);
}

std::optional<WidgetPose> WidgetMotionReplay::pose(std::string_view cardID, double progress) const {
  const std::vector<Keyframe> keys = keyframes(frames, cardID);
  if (keys.empty()) return std::nullopt;
  const double fraction = std::isnan(progress) ? 1.0 : std::clamp(progress, 0.0, 1.0);
  const double t = fraction * endTime(frames);
  if (t <= keys.front().time) return *keys.front().pose;
  if (t >= keys.back().time) return *keys.back().pose;

  std::size_t k = 1;
  while (k + 1 < keys.size() && keys[k].time < t) ++k;
  const Keyframe& previous = keys[k - 1];
  const Keyframe& next = keys[k];
  const double u =
      std::clamp((t - previous.time) / std::max(next.time - previous.time, kShortestSpan), 0.0, 1.0);
  const WidgetPose& a = *previous.pose;
  const WidgetPose& b = *next.pose;
  return WidgetPose{lerp(a.x, b.x, u),          lerp(a.y, b.y, u),         lerp(a.width, b.width, u),
                    lerp(a.height, b.height, u), lerp(a.angle, b.angle, u), b.z};
}

std::vector<WidgetMotionReplay::TransitionSample> WidgetMotionReplay::transitionSamples(
    std::string_view cardID) const {
  const std::vector<Keyframe> keys = keyframes(frames, cardID);
  const double end = endTime(frames);
  if (keys.size() < 2 || frames.empty() || !(end > 0)) return {};

  std::vector<std::size_t> chosen{0, keys.size() - 1};
  while (chosen.size() < kMostSamples) {
    std::size_t candidate = 0;
    double greatest = kDeviationThreshold;
    bool found = false;
    for (std::size_t pair = 0; pair + 1 < chosen.size(); ++pair) {
      const Keyframe& a = keys[chosen[pair]];
      const Keyframe& b = keys[chosen[pair + 1]];
      for (std::size_t j = chosen[pair] + 1; j < chosen[pair + 1]; ++j) {
        const double u = (keys[j].time - a.time) / std::max(b.time - a.time, kShortestSpan);
        const WidgetPose& p = *keys[j].pose;
        const double x = lerp(a.pose->x, b.pose->x, u);
        const double y = lerp(a.pose->y, b.pose->y, u);
        const double angle = lerp(a.pose->angle, b.pose->angle, u);
        const double deviation = std::hypot(p.x - x, p.y - y) + kAngleWeight * std::abs(p.angle - angle);
        // Strictly greater: of equal deviations the first met wins.
        if (deviation > greatest) {
          greatest = deviation;
          candidate = j;
          found = true;
        }
      }
    }
    if (!found) break;
    chosen.insert(std::upper_bound(chosen.begin(), chosen.end(), candidate), candidate);
  }

  std::vector<TransitionSample> result;
  result.reserve(chosen.size());
  for (const std::size_t index : chosen) result.push_back({keys[index].time / end, *keys[index].pose});
  return result;
}

std::optional<WidgetPose> WidgetMotionReplay::visibleEntrance(std::string_view cardID, double canvasHeight,
                                                              double scale) const {
  const std::vector<Keyframe> keys = keyframes(frames, cardID);
  if (keys.empty()) return std::nullopt;
  const WidgetPose& first = *keys.front().pose;
  // How far the card still is from showing enough of itself below the top edge;
  // positive means not yet.
  const auto outside = [&](const WidgetPose& p) {
    const double extent = scale * (std::abs(std::sin(p.angle)) * p.width + std::abs(std::cos(p.angle)) * p.height) / 2;
    return scale * p.y - extent + std::min(kEntranceShare * extent, kLongestEntrance) - canvasHeight;
  };
  if (!(scale > 0) || !(canvasHeight > 0)) return first;
  double previousOutside = outside(first);
  if (previousOutside <= 0) return first;

  const WidgetPose* previous = &first;
  for (std::size_t i = 1; i < keys.size(); ++i) {
    const WidgetPose& q = *keys[i].pose;
    const double m = outside(q);
    if (m <= 0) {
      const double f = previousOutside / (previousOutside - m);
      return WidgetPose{lerp(previous->x, q.x, f), lerp(previous->y, q.y, f), q.width, q.height,
                        lerp(previous->angle, q.angle, f), q.z};
    }
    previous = &q;
    previousOutside = m;
  }
  return first;
}

std::optional<WidgetMotionReplay::FallTiming> WidgetMotionReplay::fallTiming() const {
  const double end = endTime(frames);
  if (frames.empty() || !(end > 0)) return std::nullopt;

  // The reference card: of the cards in the last frame, the one that travels
  // farthest from its first recorded pose; on a tie the first in key order.
  const WidgetPoseMap& last = frames.back().poses;
  const std::string* reference = nullptr;
  double best = 0;
  double startX = 0, startY = 0, endX = 0, endY = 0;
  for (const auto& [id, endPose] : last) {
    const WidgetPose* startPose = nullptr;
    for (const WidgetMotionFrame& frame : frames) {
      const auto found = frame.poses.find(id);
      if (found != frame.poses.end()) {
        startPose = &found->second;
        break;
      }
    }
    // The last frame holds the card, so some frame does.
    const double distance = std::hypot(endPose.x - startPose->x, endPose.y - startPose->y);
    if (distance > best) {
      best = distance;
      reference = &id;
      startX = startPose->x;
      startY = startPose->y;
      endX = endPose.x;
      endY = endPose.y;
    }
  }
  if (reference == nullptr || !(best > kShortestFall)) {
    return FallTiming{1.0 / 3, 2.0 / 3, duration()};
  }

  struct Sample {
    double time;
    double progress;
  };
  std::vector<Sample> samples;
  const double dx = endX - startX;
  const double dy = endY - startY;
  const double squared = best * best;
  for (const WidgetMotionFrame& frame : frames) {
    const auto found = frame.poses.find(*reference);
    if (found == frame.poses.end()) continue;
    const WidgetPose& p = found->second;
    samples.push_back({frame.time, ((p.x - startX) * dx + (p.y - startY) * dy) / squared});
  }

  // Arrival: the sample after the last one still away from the end.
  std::size_t away = 0;
  for (std::size_t i = 0; i < samples.size(); ++i) {
    if (std::abs(1 - samples[i].progress) > kArrivalTolerance) away = i;
  }
  const std::size_t arrival = std::min(away + 1, samples.size() - 1);
  const double arrivalTime = samples[arrival].time;
  if (!(arrivalTime > 0)) return std::nullopt;

  double a11 = 0, a22 = 0, a12 = 0, r1 = 0, r2 = 0;
  for (const Sample& sample : samples) {
    if (!(sample.time <= arrivalTime)) continue;
    const double s = sample.time / arrivalTime;
    const double b1 = 3 * s * (1 - s) * (1 - s);
    const double b2 = 3 * s * s * (1 - s);
    const double r = sample.progress - s * s * s;
    a11 += b1 * b1;
    a22 += b2 * b2;
    a12 += b1 * b2;
    r1 += b1 * r;
    r2 += b2 * r;
  }
  const double determinant = a11 * a22 - a12 * a12;
  double p1 = 1.0 / 3;
  double p2 = 2.0 / 3;
  if (determinant > kSmallestDeterminant) {
    p1 = (r1 * a22 - r2 * a12) / determinant;
    p2 = (r2 * a11 - r1 * a12) / determinant;
  }

  double low = 0;
  double high = 1;
  for (const Sample& sample : samples) {
    if (sample.progress < low) low = sample.progress;
    if (sample.progress > high) high = sample.progress;
  }

  // A coefficient that is not a number (only from overflowing input) counts as 0.
  if (std::isnan(p1)) p1 = 0;
  if (std::isnan(p2)) p2 = 0;
  const double first = std::max(2 * low, std::min(p1, 1.0));
  const double second = std::min(std::max(p2, 0.0), 2 * high - 1);
  const double fallDuration = std::max(arrivalTime * duration() / end, kShortestFallDuration);
  return FallTiming{first, second, fallDuration};
}

}  // namespace stowpad
