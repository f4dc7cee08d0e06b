// CardPointerGesture: tells a click on a card from a drag of it. Idle (no
// target) → pressed (begin) → dragging (moved at least `threshold` points from
// the press) → idle again at end() or cancel().
//
// CardPointerGesture identifies cards by their material's Uuid; the template
// BasicCardPointerGesture serves any equality-comparable id. A plain value;
// not synchronised.
#pragma once

#include <concepts>
#include <optional>
#include <utility>

#include "stowpad/geometry/values.hpp"
#include "stowpad/platform/uuid.hpp"

namespace stowpad {

template <std::equality_comparable Id>
class BasicCardPointerGesture {
 public:
  // What a released press was: a click or a drag of the card `id`, or nothing
  // (no card was pressed). Equal when the same kind with equal ids.
  class Result {
   public:
    enum class Kind { none, click, drag };

    static Result none() { return Result(Kind::none, std::nullopt); }
    static Result click(Id id) { return Result(Kind::click, std::move(id)); }
    static Result drag(Id id) { return Result(Kind::drag, std::move(id)); }

    Kind kind() const noexcept { return kind_; }
    // The card concerned; absent for none.
    const std::optional<Id>& id() const noexcept { return id_; }

    friend bool operator==(const Result&, const Result&) = default;

   private:
    Result(Kind kind, std::optional<Id> id) : kind_(kind), id_(std::move(id)) {}
    Kind kind_;
    std::optional<Id> id_;
  };

  // Distance in points the pointer must travel from the press to make a drag.
  static constexpr double threshold = 5;

  BasicCardPointerGesture() = default;

  // The pointer went down at p on `target` (absent: on no card). A press at a
  // non-finite point starts no gesture, since it could never be measured from.
  void begin(std::optional<Id> target, Point p) {
    if (!p.isFinite()) {
      cancel();
      return;
    }
    target_ = std::move(target);
    origin_ = p;
    isDragging_ = false;
  }

  // The pointer moved to p; true while the gesture is a drag. Once dragging,
  // it stays a drag until the gesture ends, even if the pointer comes back.
  bool move(Point p) noexcept {
    if (!target_) return false;
    if (distance(origin_, p) >= threshold) isDragging_ = true;
    return isDragging_;
  }

  // The pointer went up at p; the gesture ends.
  Result end(Point p) {
    move(p);
    Result result = !target_       ? Result::none()
                    : isDragging_ ? Result::drag(std::move(*target_))
                                  : Result::click(std::move(*target_));
    cancel();
    return result;
  }

  void cancel() noexcept {
    target_.reset();
    isDragging_ = false;
  }

  const std::optional<Id>& target() const noexcept { return target_; }
  bool isDragging() const noexcept { return isDragging_; }
  Point origin() const noexcept { return origin_; }

 private:
  std::optional<Id> target_;
  bool isDragging_ = false;
  Point origin_;
};

using CardPointerGesture = BasicCardPointerGesture<Uuid>;

}  // namespace stowpad
