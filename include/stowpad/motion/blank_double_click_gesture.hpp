// BlankDoubleClickGesture: recognises a double click on blank space inside a box
// (not on a card). Idle → pending (press on blank space) → first click
// remembered (clean release) → recognised on the clean release of a second
// click within the platform's double-click interval and `threshold` points.
// A press on a card, a drag beyond the threshold, a non-finite value or a slow
// release returns it to idle.
//
// A plain value; times are the caller's. Only finite values are ever stored.
// Not synchronised.
#pragma once

#include <cstdint>
#include <optional>

#include "stowpad/geometry/values.hpp"

namespace stowpad {

class BlankDoubleClickGesture {
 public:
  struct Click {
    Point point;
    double time = 0;
    std::int64_t count = 0;  // the platform's click count of the press
    bool moved = false;

    friend bool operator==(const Click&, const Click&) = default;
  };

  static constexpr double threshold = 5;

  BlankDoubleClickGesture() = default;

  // The pointer went down at p at time t; clickCount is the platform's count
  // for this press, isEmpty whether p is on blank space.
  void begin(Point p, double t, std::int64_t clickCount, bool isEmpty) noexcept;

  // The pointer was dragged to p.
  void move(Point p) noexcept;

  // The pointer went up at p at time t; interval is the platform's double-click
  // interval in seconds. True exactly when this release completes a double click.
  bool end(Point p, double t, bool isEmpty, double interval) noexcept;

  void cancel() noexcept;

  const std::optional<Click>& previous() const noexcept { return previous_; }
  const std::optional<Click>& pending() const noexcept { return pending_; }

 private:
  std::optional<Click> previous_;
  std::optional<Click> pending_;
};

}  // namespace stowpad
