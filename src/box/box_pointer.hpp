// BoxPointer: maps the pointer events of a box's content area onto the card
// gesture models. A press on a card starts a CardPointerGesture; moving past
// its threshold drags the card's body (CardThrowMotion follows the drag) and
// the release throws it; a release without a drag is a click, which opens the
// material. A pointer resting on a card makes it hovered once
// CardHoverReadiness allows. BlankDoubleClickGesture tells a double click on
// empty space, which asks for a note field.
//
// Points are in the content area's coordinates (y upward), times in seconds
// of one monotonic base. Not synchronised; one thread, with its PileWorld.
#pragma once

#include <optional>

#include "pile_world.hpp"
#include "stowpad/motion/blank_double_click_gesture.hpp"
#include "stowpad/motion/card_hover_readiness.hpp"
#include "stowpad/motion/card_pointer_gesture.hpp"
#include "stowpad/motion/card_throw_motion.hpp"

namespace stowpad::box {

struct PointerOutcome {
  enum class Kind {
    none,
    open,       // a click on card `id`
    thrown,     // card `id` was dragged and released with `velocity`
    noteField,  // a double click on empty space at `point`
  };
  Kind kind = Kind::none;
  std::optional<Uuid> id;
  Point point;
  Vector velocity;
  friend bool operator==(const PointerOutcome&, const PointerOutcome&) = default;
};

class BoxPointer {
 public:
  // The primary button went down at p; clickCount is the platform's count for
  // this press. `opaque` decides pass-through on cut-out pictures.
  void press(Point p, double time, std::int64_t clickCount, PileWorld& world,
             const PileWorld::OpaqueAt& opaque = {});
  // The pointer moved to p (with the button down or not).
  void motion(Point p, double time, PileWorld& world, const PileWorld::OpaqueAt& opaque = {});
  // The button went up at p; `interval` is the platform's double-click time.
  PointerOutcome release(Point p, double time, double interval, PileWorld& world,
                         const PileWorld::OpaqueAt& opaque = {});
  // The pointer left the area, or the press was taken over (a window move, a
  // menu): a held card is let go where it is.
  void cancel(PileWorld& world);

  // While the pointer rests, time passes without events: the caller samples
  // the hover readiness at the last pointer place every frame or so. True
  // while another sample could still change the hovered card.
  bool hoverTick(double time, PileWorld& world, const PileWorld::OpaqueAt& opaque = {});
  // The card whose name is shown, if any.
  const std::optional<Uuid>& hovered() const noexcept { return hovered_; }
  bool isPressed() const noexcept { return pressed_; }
  bool isDragging() const noexcept { return gesture_.isDragging(); }
  // The card being dragged, while a drag is under way.
  std::optional<Uuid> draggedCard() const { return gesture_.isDragging() ? gesture_.target() : std::nullopt; }

 private:
  void sampleHover(Point p, double time, PileWorld& world, const PileWorld::OpaqueAt& opaque);

  CardPointerGesture gesture_;
  CardThrowMotion throw_;
  CardHoverReadiness hover_;
  BlankDoubleClickGesture blank_;
  bool pressed_ = false;
  std::optional<Point> pointer_;
  std::optional<Uuid> under_;
  std::optional<Uuid> hovered_;
};

}  // namespace stowpad::box
