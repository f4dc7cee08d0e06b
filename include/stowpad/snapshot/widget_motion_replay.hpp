// WidgetMotionFrame and WidgetMotionReplay: a recorded arrival of cards falling
// into a pile, and the read-only sampling the widget and the application play it
// back with (duration, interpolated poses, reduced keyframes, the moment a card
// comes into view, and an easing curve fitted to the fall).
//
// Poses are in the recording scene's coordinates (see widget_pose.hpp). Cards are
// named by their material id text, compared as exact text. Frames are held in
// recording order with ascending times; the end time of a replay is the time of
// its last frame, whichever cards that frame holds.
// Plain values; every operation is a pure function, safe from any thread.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "stowpad/snapshot/widget_pose.hpp"
#include "stowpad/platform/timestamp.hpp"
#include "stowpad/platform/uuid.hpp"

namespace stowpad {

struct WidgetMotionFrame {
  double time = 0;        // seconds since the start of the recording
  WidgetPoseMap poses;    // pose of each tracked card at that time

  friend bool operator==(const WidgetMotionFrame&, const WidgetMotionFrame&) = default;
};

struct WidgetMotionReplay {
  // The number of cards a recording tracks. No operation below consults it.
  static constexpr int trackedCards = 24;

  // Bounds of a playback's duration in seconds; the shortest is also the duration
  // of a replay without frames.
  static constexpr double shortestDuration = 0.2;
  static constexpr double longestDuration = 1.8;

  // A keyframe of transitionSamples(): time as a fraction of the end time.
  struct TransitionSample {
    double time = 0;
    WidgetPose pose;
    friend bool operator==(const TransitionSample&, const TransitionSample&) = default;
  };

  // An easing curve for a fall: a cubic timing curve with control points
  // (1/3, first) and (2/3, second), and how long the fall lasts in seconds.
  struct FallTiming {
    double first = 0;
    double second = 0;
    double duration = 0;
    friend bool operator==(const FallTiming&, const FallTiming&) = default;
  };

  Uuid id;
  Timestamp createdAt;
  std::optional<Timestamp> presentationDate;  // absent: no presentation scheduled
  std::optional<std::vector<std::string>> arrivingIDs;  // ids of the arriving cards
  std::vector<WidgetMotionFrame> frames;

  WidgetMotionReplay() = default;
  // presentationDate and arrivingIDs start absent; the recorder sets them.
  WidgetMotionReplay(Uuid id, Timestamp createdAt, std::vector<WidgetMotionFrame> frames)
      : id(id), createdAt(createdAt), frames(std::move(frames)) {}

  friend bool operator==(const WidgetMotionReplay&, const WidgetMotionReplay&) = default;

  // How long a playback lasts: the end time kept within [0.2, 1.8] seconds;
  // 0.2 when there are no frames.
  double duration() const noexcept;

  // The card's pose at `progress` (a fraction of the end time, clamped to [0, 1];
  // not-a-number counts as 1), interpolated linearly between the two frames that
  // hold the card around that time. Before its first or after its last keyframe
  // the card rests there. Nothing when no frame holds the card.
  std::optional<WidgetPose> pose(std::string_view cardID, double progress) const;

  // The card's keyframes reduced to those that deviate most from straight-line
  // interpolation (at most 18, first and last always kept), with times as
  // fractions of the end time. Empty when the card has fewer than two keyframes
  // or the end time is not positive.
  std::vector<TransitionSample> transitionSamples(std::string_view cardID) const;

  // The scene pose at which the falling card first shows enough of itself below
  // the top edge of a canvas `canvasHeight` points high, drawn at `scale` canvas
  // points per scene point. The first recorded pose when that one is already in
  // view, when the card never comes into view, or when scale or canvasHeight is
  // not positive. Nothing when no frame holds the card.
  std::optional<WidgetPose> visibleEntrance(std::string_view cardID, double canvasHeight, double scale) const;

  // An easing curve and duration fitted to the fall of the card that travels
  // farthest between its first recorded pose and the last frame. When no card
  // moves more than 1 point: (1/3, 2/3, duration()). Nothing without frames or
  // when the end time or the arrival time is not positive. Never not-a-number.
  std::optional<FallTiming> fallTiming() const;
};

}  // namespace stowpad
