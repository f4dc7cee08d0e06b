// Sampling recorded arrivals: duration, interpolated poses, reduced keyframes,
// the entrance pose and the fitted fall timing, on hand-made replays and on a
// recorded fall of a card dropping under gravity.

#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include "snapshot/snapshot_test_support.hpp"
#include "stowpad/snapshot/widget_motion_replay.hpp"

namespace stowpad {
namespace {

using testing::idNumber;
using testing::idText;
using testing::pose;

constexpr double kTolerance = 1e-9;
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

const std::string kCard = idText(1);

void expectNear(const WidgetPose& actual, const WidgetPose& expected, const std::string& what) {
  EXPECT_NEAR(actual.x, expected.x, kTolerance) << what;
  EXPECT_NEAR(actual.y, expected.y, kTolerance) << what;
  EXPECT_NEAR(actual.width, expected.width, kTolerance) << what;
  EXPECT_NEAR(actual.height, expected.height, kTolerance) << what;
  EXPECT_NEAR(actual.angle, expected.angle, kTolerance) << what;
  EXPECT_NEAR(actual.z, expected.z, kTolerance) << what;
}

// A replay of one card with the given keyframes (time, pose); other cards can be
// added to frames afterwards.
WidgetMotionReplay track(const std::vector<std::pair<double, WidgetPose>>& keys, const std::string& card = kCard) {
  std::vector<WidgetMotionFrame> frames;
  for (const auto& [time, p] : keys) frames.push_back({time, {{card, p}}});
  return WidgetMotionReplay(idNumber(500), Timestamp{0}, frames);
}

// ---- A recorded fall ----
//
// Card 1 drops from y = 460 to rest at y = 60 (400 points) under a gravity of
// 3200 points/s², landing at exactly 0.5 s, tilted by 0.1 rad throughout;
// optionally it bounces once (restitution 0.15: up 9 points, back at 0.65 s).
// Card 2 falls from y = 300 to 80 from 0.25 s on and is missing from the earlier
// frames; card 3 lies still in the pile. Frames every 1/60 s, 90 of them.
constexpr double kGravity = 3200;
constexpr double kTop = 460;
constexpr double kFloor = 60;
constexpr double kLanding = 0.5;
constexpr double kBounceSpeed = 0.15 * kGravity * kLanding;
constexpr int kFrames = 90;

double fallingHeight(double t, bool bounce) {
  if (t <= kLanding) return kTop - kGravity / 2 * t * t;
  const double since = t - kLanding;
  const double up = kBounceSpeed * since - kGravity / 2 * since * since;
  return bounce && up > 0 ? kFloor + up : kFloor;
}

WidgetMotionReplay recordedFall(bool bounce) {
  std::vector<WidgetMotionFrame> frames;
  for (int i = 0; i < kFrames; ++i) {
    const double t = i / 60.0;
    WidgetMotionFrame frame{t, {}};
    frame.poses[idText(1)] = pose(150, fallingHeight(t, bounce), 80, 60, 0.1, 30);
    if (t >= 0.25) {
      const double s = t - 0.25;
      frame.poses[idText(2)] = pose(90, std::max(300 - kGravity / 2 * s * s, 80.0), 50, 50, -0.05, 31);
    }
    frame.poses[idText(3)] = pose(200, 40, 60, 60, 0.02, 3);
    frames.push_back(std::move(frame));
  }
  WidgetMotionReplay replay(idNumber(77), Timestamp{724000000}, frames);
  replay.arrivingIDs = std::vector<std::string>{idText(1), idText(2)};
  return replay;
}

TEST(WidgetMotionReplay, AReplayWithoutFramesHasOnlyDefaults) {
  const WidgetMotionReplay replay(idNumber(1), Timestamp{0}, {});
  EXPECT_EQ(replay.duration(), 0.2);
  EXPECT_FALSE(replay.pose(kCard, 0.5).has_value());
  EXPECT_FALSE(replay.visibleEntrance(kCard, 200, 1).has_value());
  EXPECT_TRUE(replay.transitionSamples(kCard).empty());
  EXPECT_FALSE(replay.fallTiming().has_value());
}

TEST(WidgetMotionReplay, DurationIsTheEndTimeWithinBounds) {
  const struct {
    double end;
    double expected;
  } cases[] = {{0.1, 0.2}, {0.2, 0.2}, {1.0, 1.0}, {1.8, 1.8}, {3.0, 1.8}, {0, 0.2}, {-4, 0.2}};
  for (const auto& c : cases) {
    // The end time is the last frame's, even when that frame holds no card.
    WidgetMotionReplay replay = track({{0, pose(0, 0)}});
    replay.frames.push_back({c.end, {}});
    EXPECT_EQ(replay.duration(), c.expected) << "end " << c.end;
  }
}

TEST(WidgetMotionReplay, InterpolatesPosesBetweenTheFramesHoldingTheCard) {
  const WidgetPose a = pose(0, 100, 40, 30, 0, 1);
  const WidgetPose b = pose(100, 0, 80, 50, 4, 7);  // angles are not wrapped
  WidgetMotionReplay replay = track({{0, a}, {0.5, pose(-1, -1)}, {1, b}});
  replay.frames[1].poses = {{idText(2), pose(5, 5)}};  // the card is missing in the middle
  const struct {
    double progress;
    WidgetPose expected;
  } cases[] = {
      {0, a},
      {-1, a},
      {1, b},
      {2, b},
      {kNaN, b},
      {0.25, pose(25, 75, 50, 35, 1, 7)},  // z of the later keyframe
      {0.75, pose(75, 25, 70, 45, 3, 7)},
  };
  for (const auto& c : cases) {
    const std::optional<WidgetPose> p = replay.pose(kCard, c.progress);
    ASSERT_TRUE(p.has_value());
    expectNear(*p, c.expected, "progress " + std::to_string(c.progress));
  }
  EXPECT_FALSE(replay.pose(idText(9), 0.5).has_value());
  // Cards are named by exact text: a lower-case id names no card.
  const WidgetMotionReplay lettered = track({{0, a}, {1, b}}, idText(0xABCDEF));
  std::string lower = idText(0xABCDEF);
  for (char& ch : lower) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
  EXPECT_TRUE(lettered.pose(idText(0xABCDEF), 0.5).has_value());
  EXPECT_FALSE(lettered.pose(lower, 0.5).has_value());
}

TEST(WidgetMotionReplay, PoseEdgeCases) {
  // One frame: the same pose at every progress.
  const WidgetMotionReplay single = track({{0.4, pose(3, 4)}});
  for (const double progress : {-1.0, 0.0, 0.3, 1.0, 2.0}) {
    expectNear(*single.pose(kCard, progress), pose(3, 4), "single frame, progress " + std::to_string(progress));
  }
  // Keyframes 0.00001 s apart divide by 0.0001: at 0.000005 s a twentieth of the way.
  WidgetMotionReplay close = track({{0, pose(0, 0)}, {0.00001, pose(100, 0)}});
  close.frames.push_back({1, {}});
  expectNear(*close.pose(kCard, 0.000005), pose(5, 0), "close keyframes");
  // Before the card's first and after its last keyframe it rests there.
  WidgetMotionReplay late = track({{0.5, pose(10, 10)}, {0.6, pose(20, 20)}});
  late.frames.insert(late.frames.begin(), {0, {}});
  late.frames.push_back({1, {}});
  expectNear(*late.pose(kCard, 0.1), pose(10, 10), "before the first keyframe");
  expectNear(*late.pose(kCard, 0.9), pose(20, 20), "after the last keyframe");
}

TEST(WidgetMotionReplay, TransitionSamplesKeepTheKeyframesThatMatter) {
  // Constant speed in a straight line: just the ends, times as fractions of the end.
  std::vector<std::pair<double, WidgetPose>> straight;
  for (int i = 0; i <= 10; ++i) straight.push_back({0.2 + 0.08 * i, pose(10 * i, 400 - 30 * i)});
  WidgetMotionReplay line = track(straight);
  line.frames.insert(line.frames.begin(), {0, {}});
  const auto lineSamples = line.transitionSamples(kCard);
  ASSERT_EQ(lineSamples.size(), 2u);
  EXPECT_NEAR(lineSamples[0].time, 0.2, kTolerance);
  EXPECT_NEAR(lineSamples[1].time, 1, kTolerance);
  EXPECT_EQ(lineSamples[0].pose, straight.front().second);
  EXPECT_EQ(lineSamples[1].pose, straight.back().second);

  // A single kink adds that keyframe.
  const auto kink = track({{0, pose(0, 0)}, {1, pose(10, 10)}, {2, pose(20, 50)}, {3, pose(30, 90)}, {4, pose(40, 130)}});
  const auto kinkSamples = kink.transitionSamples(kCard);
  ASSERT_EQ(kinkSamples.size(), 3u);
  EXPECT_NEAR(kinkSamples[1].time, 0.25, kTolerance);

  // Turning counts 40 points per radian; a deviation must exceed 1.
  for (const auto& [turn, expected] : std::initializer_list<std::pair<double, std::size_t>>{{0.03, 3}, {0.02, 2}}) {
    const auto turning = track({{0, pose(0, 0)}, {1, pose(0, 0, 40, 30, turn)}, {2, pose(0, 0)}});
    EXPECT_EQ(turning.transitionSamples(kCard).size(), expected) << "turn " << turn;
  }

  // A long wiggly path gives at most 18, in ascending order, ends included.
  std::vector<std::pair<double, WidgetPose>> wiggly;
  for (int i = 0; i < 300; ++i) wiggly.push_back({i / 100.0, pose(200 * std::sin(i * 0.37), i, 40, 30, std::cos(i))});
  const auto wigglySamples = track(wiggly).transitionSamples(kCard);
  ASSERT_EQ(wigglySamples.size(), 18u);
  EXPECT_EQ(wigglySamples.front().time, 0);
  EXPECT_EQ(wigglySamples.back().time, 1);
  for (std::size_t i = 1; i < wigglySamples.size(); ++i) EXPECT_LT(wigglySamples[i - 1].time, wigglySamples[i].time);

  // Nothing for fewer than two keyframes or an end time that is not positive.
  EXPECT_TRUE(track({{0.5, pose(1, 1)}}).transitionSamples(kCard).empty());
  EXPECT_TRUE(track({{-1, pose(1, 1)}, {0, pose(100, 100)}}).transitionSamples(kCard).empty());
  EXPECT_TRUE(kink.transitionSamples(idText(9)).empty());
}

TEST(WidgetMotionReplay, VisibleEntranceOfARecordedFall) {
  const WidgetMotionReplay replay = recordedFall(true);
  const struct {
    double canvasHeight;
    double scale;
  } cases[] = {{200, 0.5}, {158, 0.4}, {400, 0.95}, {290, 2.0 / 3}};
  for (const auto& c : cases) {
    SCOPED_TRACE("canvas " + std::to_string(c.canvasHeight) + ", scale " + std::to_string(c.scale));
    // The card turns by a constant 0.1 rad, so the entrance is where its lower edge
    // plus the visible share crosses the top: e - min(0.4 e, 8) below the top.
    const double e = c.scale * (std::sin(0.1) * 80 + std::cos(0.1) * 60) / 2;
    const double y = (c.canvasHeight + e - std::min(0.4 * e, 8.0)) / c.scale;
    ASSERT_LT(y, kTop);
    const std::optional<WidgetPose> entrance = replay.visibleEntrance(idText(1), c.canvasHeight, c.scale);
    ASSERT_TRUE(entrance.has_value());
    expectNear(*entrance, pose(150, y, 80, 60, 0.1, 30), "entrance");
  }
}

TEST(WidgetMotionReplay, VisibleEntranceFallsBackToTheFirstPose) {
  const WidgetMotionReplay replay = recordedFall(false);
  const WidgetPose first = replay.frames[0].poses.at(idText(1));
  const struct {
    const char* name;
    std::string card;
    double canvasHeight;
    double scale;
  } cases[] = {
      {"already in view", idText(1), 1000, 1},
      {"never comes into view", idText(1), 10, 10},
      {"zero scale", idText(1), 200, 0},
      {"negative canvas", idText(1), -200, 1},
      {"NaN scale", idText(1), 200, kNaN},
  };
  for (const auto& c : cases) {
    const std::optional<WidgetPose> entrance = replay.visibleEntrance(c.card, c.canvasHeight, c.scale);
    ASSERT_TRUE(entrance.has_value()) << c.name;
    EXPECT_EQ(*entrance, first) << c.name;
  }
  // Card 2 is missing from the early frames: its first pose is its first keyframe.
  EXPECT_EQ(replay.visibleEntrance(idText(2), 1000, 1), replay.frames[15].poses.at(idText(2)));
  EXPECT_FALSE(replay.visibleEntrance(idText(9), 200, 1).has_value());
}

TEST(WidgetMotionReplay, FallTimingOfARecordedFall) {
  const double end = (kFrames - 1) / 60.0;
  {
    SCOPED_TRACE("a clean landing");
    // Progress is (t / 0.5)², exactly the curve with control ordinates 0 and 1/3.
    const std::optional<WidgetMotionReplay::FallTiming> timing = recordedFall(false).fallTiming();
    ASSERT_TRUE(timing.has_value());
    EXPECT_NEAR(timing->first, 0, 1e-9);
    EXPECT_NEAR(timing->second, 1.0 / 3, 1e-9);
    EXPECT_NEAR(timing->duration, kLanding, 1e-9);
  }
  {
    SCOPED_TRACE("a small bounce");
    // The 9-point bounce is more than 1.5 % of the fall: the card arrives with the
    // first frame after it is back within 6 points of rest, at 38/60 s.
    const WidgetMotionReplay replay = recordedFall(true);
    EXPECT_NEAR(replay.duration(), end, 1e-12);
    const std::optional<WidgetMotionReplay::FallTiming> timing = replay.fallTiming();
    ASSERT_TRUE(timing.has_value());
    EXPECT_NEAR(timing->duration, 38 / 60.0, 1e-9);
    // Falling under gravity eases in; the bounce never leaves [0, 1].
    EXPECT_GE(timing->first, 0);
    EXPECT_LT(timing->first, timing->second);
    EXPECT_LE(timing->second, 1);

    // Transition samples find the landing first of all.
    const auto samples = replay.transitionSamples(idText(1));
    ASSERT_GE(samples.size(), 3u);
    ASSERT_LE(samples.size(), 18u);
    bool landing = false;
    for (const auto& s : samples) landing = landing || std::abs(s.time - kLanding / end) < 1e-9;
    EXPECT_TRUE(landing);
    // And the sampled pose at a frame's progress is that frame's pose.
    for (const int i : {0, 7, 30, 33, 89}) {
      expectNear(*replay.pose(idText(1), replay.frames[i].time / end), replay.frames[i].poses.at(idText(1)),
                 "frame " + std::to_string(i));
    }
  }
}

// A card moving 100 points along x with progress on the cubic curve with inner
// control ordinates p1 and p2, sampled at fifths of `arrival`, then resting until `end`.
WidgetMotionReplay curvedFall(double p1, double p2, double arrival, double end, double& low, double& high) {
  std::vector<std::pair<double, WidgetPose>> keys;
  low = 0;
  high = 1;
  for (int i = 0; i <= 5; ++i) {
    const double s = i / 5.0;
    const double progress = 3 * s * (1 - s) * (1 - s) * p1 + 3 * s * s * (1 - s) * p2 + s * s * s;
    low = std::min(low, progress);
    high = std::max(high, progress);
    keys.push_back({s * arrival, pose(10 + 100 * progress, 50)});
  }
  keys.push_back({arrival + 0.1, pose(110, 50)});
  keys.push_back({end, pose(110, 50)});
  WidgetMotionReplay replay = track(keys);
  replay.frames.back().poses[idText(2)] = pose(500, 500);  // still card in the last frame
  return replay;
}

TEST(WidgetMotionReplay, FallTimingFitsTheCurveAndBoundsItByTheOvershoot) {
  const struct {
    const char* name;
    double p1, p2;
    double arrival, end;
  } cases[] = {
      {"ease out", 0.2, 0.95, 1.0, 1.5},
      {"overshoot past rest", 0.9, 1.5, 1.0, 1.5},
      {"steep start", 1.4, 0.6, 0.6, 1.2},
      {"wind-up backwards first", -0.3, 0.8, 1.0, 1.5},
      {"long replay", 0.2, 0.95, 1.0, 3.0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    double low = 0, high = 1;
    const WidgetMotionReplay replay = curvedFall(c.p1, c.p2, c.arrival, c.end, low, high);
    const std::optional<WidgetMotionReplay::FallTiming> timing = replay.fallTiming();
    ASSERT_TRUE(timing.has_value());
    EXPECT_NEAR(timing->first, std::max(2 * low, std::min(c.p1, 1.0)), 1e-9);
    EXPECT_NEAR(timing->second, std::min(std::max(c.p2, 0.0), 2 * high - 1), 1e-9);
    EXPECT_NEAR(timing->duration, std::max(c.arrival * replay.duration() / c.end, 0.12), 1e-9);
  }

  // Overshooting by 10 % allows a second ordinate of up to 1.2, no more: a card
  // that shoots past and comes back late would fit a far larger one.
  const auto overshoot =
      track({{0, pose(0, 0)}, {0.2, pose(30, 0)}, {0.4, pose(70, 0)}, {0.6, pose(105, 0)}, {0.8, pose(110, 0)},
             {1, pose(100, 0)}, {1.5, pose(100, 0)}});
  const auto timing = overshoot.fallTiming();
  ASSERT_TRUE(timing.has_value());
  EXPECT_GE(timing->first, 0);
  EXPECT_NEAR(timing->second, 1.2, 1e-12);
}

TEST(WidgetMotionReplay, FallTimingEdgeCases) {
  const auto linear = [](const WidgetMotionReplay& r) {
    return WidgetMotionReplay::FallTiming{1.0 / 3, 2.0 / 3, r.duration()};
  };
  // No card moves more than a point.
  const auto still = track({{0, pose(0, 0)}, {0.5, pose(0.6, 0.8)}});
  EXPECT_EQ(still.fallTiming(), linear(still));
  // A card far away but missing from the last frame is not the reference.
  WidgetMotionReplay gone = track({{0, pose(0, 0)}, {0.5, pose(0, 0.5)}, {2.5, pose(0, 0.5)}});
  gone.frames[0].poses[idText(2)] = pose(0, 1000);
  gone.frames[1].poses[idText(2)] = pose(0, 0);
  EXPECT_EQ(gone.fallTiming(), linear(gone));
  // The arrival time must be positive.
  EXPECT_FALSE(track({{0, pose(0, 0)}, {0, pose(100, 0)}, {1, pose(100, 0)}}).fallTiming().has_value());
  // The end time must be positive.
  EXPECT_FALSE(track({{-1, pose(0, 0)}, {0, pose(100, 0)}}).fallTiming().has_value());
  // A fall is never shorter than 0.12 s.
  const auto quick = track({{0, pose(0, 0)}, {0.01, pose(50, 0)}, {0.02, pose(100, 0)}, {3, pose(100, 0)}});
  ASSERT_TRUE(quick.fallTiming().has_value());
  EXPECT_EQ(quick.fallTiming()->duration, 0.12);
}

}  // namespace
}  // namespace stowpad
