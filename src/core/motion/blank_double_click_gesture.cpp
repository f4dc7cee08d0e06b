/*
 * Recognises a double click on empty space from press, move and release events. A press waits in
 * pending_; a good first release moves to previous_, and a second one is compared with it. Any
 * failed step clears both, so the sequence starts over.
 */
#include "stowpad/motion/blank_double_click_gesture.hpp"

#include <cmath>

namespace stowpad {

void BlankDoubleClickGesture::begin(Point p, double t, std::int64_t clickCount, bool isEmpty) noexcept {
  if (isEmpty && p.isFinite() && std::isfinite(t)) {
    // A press the platform does not count as a second click starts afresh.
    if (clickCount != 2) previous_.reset();
    pending_ = Click{p, t, clickCount, false};
  } else {
    cancel();
  }
}

void BlankDoubleClickGesture::move(Point p) noexcept {
  if (!pending_) return;
  if (p.isFinite() && distance(pending_->point, p) < threshold) return;
  // Moving back to the start does not undo this, so a drag that returns is still no click.
  pending_->moved = true;
  previous_.reset();
}

bool BlankDoubleClickGesture::end(Point p, double t, bool isEmpty, double interval) noexcept {
  const bool clean = pending_ && p.isFinite() && distance(pending_->point, p) < threshold && !pending_->moved &&
                     isEmpty && std::isfinite(t) && t >= pending_->time && t - pending_->time <= interval;
  if (!clean) {
    cancel();
    return false;
  }
  if (pending_->count == 1) {
    previous_ = Click{p, t, 1, false};
    pending_.reset();
    return false;
  }
  // Time runs from release to release: with an interval of 0.5, releases at 1.0 and 1.4 complete
  // the gesture, while 1.0 and 1.6 do not.
  const bool completes = pending_->count == 2 && previous_ && t >= previous_->time &&
                         t - previous_->time <= interval && distance(previous_->point, p) < threshold;
  cancel();
  return completes;
}

void BlankDoubleClickGesture::cancel() noexcept {
  previous_.reset();
  pending_.reset();
}

}  // namespace stowpad
