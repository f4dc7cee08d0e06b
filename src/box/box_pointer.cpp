/*
 * Feeds each press to two gesture models at once, one for cards and one for blank space, and
 * release() decides which of them gives the outcome. While the button is up, pointer places go to
 * sampleHover() instead, which times how long the pointer rests on the card in under_. A drag
 * lives partly in the PileWorld, which holds the grabbed card, so a grab has to be ended by
 * release() or cancel() with the same world.
 */
#include "box_pointer.hpp"

namespace stowpad::box {

void BoxPointer::press(Point p, double time, std::int64_t clickCount, PileWorld& world,
                       const PileWorld::OpaqueAt& opaque) {
  const std::optional<Uuid> target = world.hit(p, opaque);
  pressed_ = true;
  pointer_ = p;
  hovered_.reset();
  gesture_.begin(target, p);
  blank_.begin(p, time, clickCount, !target.has_value());
  // Samples of an earlier drag must not count towards this throw.
  throw_.reset();
  if (target) throw_.sample(p, time);
}

void BoxPointer::motion(Point p, double time, PileWorld& world, const PileWorld::OpaqueAt& opaque) {
  pointer_ = p;
  if (!pressed_) {
    sampleHover(p, time, world, opaque);
    return;
  }
  // Comes before the early return below, so the blank gesture also sees moves that the card
  // gesture ignores.
  blank_.move(p);
  const bool wasDragging = gesture_.isDragging();
  if (!gesture_.move(p)) return;
  // Grabs once, on the move that starts the drag, and at the gesture's origin rather than at p;
  // dragTo() then covers the distance already moved.
  if (!wasDragging && gesture_.target()) world.grab(*gesture_.target(), gesture_.origin());
  world.dragTo(p);
  throw_.sample(p, time);
}

PointerOutcome BoxPointer::release(Point p, double time, double interval, PileWorld& world,
                                   const PileWorld::OpaqueAt& opaque) {
  PointerOutcome outcome;
  if (!pressed_) return outcome;
  pressed_ = false;
  pointer_ = p;
  // Read before end() closes the gesture, so a grabbed card is released whatever kind end()
  // reports.
  const bool wasDragging = gesture_.isDragging();
  if (wasDragging) throw_.sample(p, time);
  const CardPointerGesture::Result result = gesture_.end(p);
  const bool empty = !world.hit(p, opaque).has_value();
  const bool doubleClick = blank_.end(p, time, empty, interval);
  using Kind = CardPointerGesture::Result::Kind;
  if (result.kind() == Kind::drag || wasDragging) {
    outcome.kind = PointerOutcome::Kind::thrown;
    outcome.id = result.id();
    outcome.velocity = throw_.velocity(time);
    world.release(outcome.velocity);
  } else if (result.kind() == Kind::click) {
    outcome.kind = PointerOutcome::Kind::open;
    outcome.id = result.id();
  } else if (doubleClick) {
    outcome.kind = PointerOutcome::Kind::noteField;
  }
  outcome.point = p;
  throw_.reset();
  return outcome;
}

void BoxPointer::cancel(PileWorld& world) {
  // Asked before the gesture is cancelled; the empty velocity lets the card go without a throw.
  if (gesture_.isDragging()) world.release({});
  gesture_.cancel();
  blank_.cancel();
  throw_.reset();
  pressed_ = false;
  pointer_.reset();
  hovered_.reset();
  under_.reset();
}

void BoxPointer::sampleHover(Point p, double time, PileWorld& world, const PileWorld::OpaqueAt& opaque) {
  const std::optional<Uuid> card = world.hit(p, opaque);
  if (card != under_) {
    // A new card under the pointer starts its own rest.
    hover_ = CardHoverReadiness();
    under_ = card;
  }
  // Cleared on each sample and set again only if the card is still calm enough, so a card that
  // starts moving loses its hover.
  hovered_.reset();
  if (!card) return;
  const std::optional<CardPose> pose = world.pose(*card);
  if (!pose) return;
  hover_.sample(p, pose->velocity, pose->spin, time);
  if (hover_.allowsHover(pose->velocity, pose->spin)) hovered_ = card;
}

bool BoxPointer::hoverTick(double time, PileWorld& world, const PileWorld::OpaqueAt& opaque) {
  if (pressed_ || !pointer_) return false;
  sampleHover(*pointer_, time, world, opaque);
  return under_.has_value() && !hovered_.has_value();
}

}  // namespace stowpad::box
