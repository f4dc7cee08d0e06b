// PileWorld: the rigid-body world of a box's pile. Each card is a Box2D body
// inside the content area: a floor and two walls along the content rectangle
// (the walls reach far above it, with a ceiling over the drop zone, so a card
// thrown or shaken upwards falls back in), gravity downwards. Positions are in
// the content area's points (origin lower-left, y upward); Box2D works in
// metres at kPointsPerMeter points each.
//
// The world steps only in fixed steps of kTimeStep, so a run is repeatable.
// What moves the cards besides gravity (box motion, drags, throws, scale)
// comes from the callers, which take it from the motion models.
// Not copyable; used by one thread.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "stowpad/geometry/values.hpp"
#include "stowpad/platform/uuid.hpp"

class b2World;
class b2Body;

namespace stowpad::box {

struct CardPose {
  Uuid id;
  Point centre;
  double angle = 0;   // radians, counter-clockwise
  Size natural;       // the card's natural size; drawn at scale
  Vector velocity;    // points per second
  double spin = 0;    // radians per second
  bool resting = false;
};

class PileWorld {
 public:
  static constexpr double kPointsPerMeter = 40;
  static constexpr double kTimeStep = 1.0 / 120.0;
  // Gravity in points per second², downward.
  static constexpr double kGravity = 1600;
  // How high above the content's top the walls reach and the ceiling sits:
  // above the tallest drop zone of an arrival.
  static constexpr double kCeiling = 1800;

  explicit PileWorld(Size content);
  ~PileWorld();
  PileWorld(const PileWorld&) = delete;
  PileWorld& operator=(const PileWorld&) = delete;

  Size content() const noexcept { return content_; }
  // Moves floor and walls to a new content size; cards left outside are put
  // back inside at the nearest place.
  void setContent(Size content);

  // Adds a card of `natural` size centred at `centre` (on top of the others).
  // A card with the same id is replaced.
  void addCard(const Uuid& id, Size natural, Point centre, double angle = 0);
  void removeCard(const Uuid& id);
  bool hasCard(const Uuid& id) const;
  std::size_t cardCount() const noexcept { return cards_.size(); }

  // The drawing scale of every card (PilePacking's card scale); the bodies'
  // shapes follow it.
  double scale() const noexcept { return scale_; }
  void setScale(double scale);

  // One fixed step of kTimeStep.
  void step();
  // Adds `change` (points per second) to the velocity of every loose card.
  void applyVelocityChange(Vector change);
  // True when no card moves (every body sleeps) and none is held.
  bool isAtRest() const;

  // The cards bottom to top.
  std::vector<CardPose> poses() const;
  std::optional<CardPose> pose(const Uuid& id) const;
  // Bounding boxes of the resting cards as drawn (content coordinates).
  std::vector<Rect> settledFrames() const;
  // Bounding boxes of every card as drawn.
  std::vector<Rect> cardFrames() const;
  // Whether the card touches the floor, a wall or another card.
  bool isTouching(const Uuid& id) const;

  // The topmost card under `point` by CardHitArea. `opaque` (when given) is
  // asked for cards it knows a mask of, with the point as fractions of the
  // card's width and height from its top-left corner; a card it answers false
  // for is passed through, reaching the card below.
  using OpaqueAt = std::function<std::optional<bool>(const Uuid& id, double fx, double fy)>;
  std::optional<Uuid> hit(Point point, const OpaqueAt& opaque = {}) const;

  // Holding a card: it follows the pointer (pushing others aside) until
  // released, then flies off with `velocity` (points per second).
  void grab(const Uuid& id, Point at);
  void dragTo(Point to);
  void release(Vector velocity);
  std::optional<Uuid> held() const;

 private:
  struct Card {
    Uuid id;
    Size natural;
    b2Body* body = nullptr;
  };
  // Cards slower than this (points per second, radians per second) for
  // kCalmTime count as resting.
  static constexpr double kCalmSpeed = 4;
  static constexpr double kCalmSpin = 0.05;
  static constexpr double kCalmTime = 0.4;
  void buildWalls();
  void settleCalmCards();
  void shape(Card& card);
  std::vector<Card>::iterator find(const Uuid& id);
  std::vector<Card>::const_iterator find(const Uuid& id) const;
  CardPose poseOf(const Card& card) const;
  Rect frameOf(const Card& card) const;

  Size content_;
  double scale_ = 1;
  std::unique_ptr<b2World> world_;
  b2Body* walls_ = nullptr;
  std::vector<Card> cards_;
  // The held card, where on it (body-local metres) it is held, and the target.
  std::optional<Uuid> held_;
  Point heldLocal_;
  Point heldTarget_;
  double calmFor_ = 0;
};

}  // namespace stowpad::box
