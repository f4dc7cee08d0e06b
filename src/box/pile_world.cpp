#include "pile_world.hpp"

#include <box2d/box2d.h>

#include <algorithm>
#include <cmath>

#include "stowpad/motion/card_hit_area.hpp"

namespace stowpad::box {
namespace {

constexpr double kWallThickness = 400;
constexpr float kDensity = 1.0f;
constexpr float kFriction = 0.45f;
constexpr float kRestitution = 0.08f;
constexpr float kLinearDamping = 0.15f;
constexpr float kAngularDamping = 0.6f;
constexpr int kVelocityIterations = 8;
constexpr int kPositionIterations = 3;

float meters(double points) { return static_cast<float>(points / PileWorld::kPointsPerMeter); }
double points(float meters) { return static_cast<double>(meters) * PileWorld::kPointsPerMeter; }
b2Vec2 toWorld(Point p) { return b2Vec2(meters(p.x), meters(p.y)); }
Point fromWorld(const b2Vec2& v) { return Point{points(v.x), points(v.y)}; }

// A box of the given size in points centred on `centre` (points), as a shape
// of the wall body.
void addWallBox(b2Body* body, double x0, double y0, double x1, double y1) {
  b2PolygonShape box;
  // SetAsBox takes half extents and a centre: x0 = -400 and x1 = 0 give a half width of 200 points
  // (5 m) around -200 points (-5 m).
  box.SetAsBox(meters((x1 - x0) / 2), meters((y1 - y0) / 2), b2Vec2(meters((x0 + x1) / 2), meters((y0 + y1) / 2)),
               0.0f);
  b2FixtureDef fixture;
  fixture.shape = &box;
  fixture.friction = kFriction;
  body->CreateFixture(&fixture);
}

}  // namespace

PileWorld::PileWorld(Size content)
    : content_(content), world_(std::make_unique<b2World>(b2Vec2(0.0f, -meters(kGravity)))) {
  buildWalls();
  // No continuous collision: nothing can pass through the walls, which are
  // thicker than a body can move in a step (Box2D's kMaxTranslation), and
  // cards are not bullets, so it never applies between them. Its search for
  // the earliest impact went over every contact once per impact found, and
  // a shaken pile finds many (a quarter of the step's time).
  world_->SetContinuousPhysics(false);
}

PileWorld::~PileWorld() = default;

void PileWorld::buildWalls() {
  if (walls_ != nullptr) world_->DestroyBody(walls_);
  b2BodyDef definition;
  walls_ = world_->CreateBody(&definition);
  const double w = std::max(content_.width, 1.0);
  const double h = std::max(content_.height, 1.0);
  const double top = h + kCeiling;
  const double t = kWallThickness;
  // The boxes overlap at the corners, leaving no gap to slip through. For content of 300 by 400
  // points the ceiling starts at 2200, the floor runs from x = -400 to 700 and the side walls from
  // y = -400 to 2600.
  addWallBox(walls_, -t, -t, w + t, 0);          // floor
  addWallBox(walls_, -t, -t, 0, top + t);        // left
  addWallBox(walls_, w, -t, w + t, top + t);     // right
  addWallBox(walls_, -t, top, w + t, top + t);   // ceiling
}

void PileWorld::setContent(Size content) {
  content_ = content;
  buildWalls();
  for (Card& card : cards_) {
    const Rect frame = frameOf(card);
    const b2Vec2 position = card.body->GetPosition();
    Point centre = fromWorld(position);
    const double halfW = frame.width() / 2;
    const double halfH = frame.height() / 2;
    // std::clamp needs its lower bound not above the upper one, which a card wider than the
    // content would break. In a width of 100, a half width of 30 allows 30 to 70, while 80 makes
    // both bounds 50 and centres the card.
    centre.x = std::clamp(centre.x, std::min(halfW, content.width / 2), std::max(content.width - halfW, content.width / 2));
    // Only the floor is enforced: a card above the content is left to fall.
    centre.y = std::max(centre.y, halfH);
    card.body->SetTransform(toWorld(centre), card.body->GetAngle());
    // Sleeping bodies are not simulated, so a card whose support moved away would otherwise hang
    // in the air.
    card.body->SetAwake(true);
  }
}

void PileWorld::shape(Card& card) {
  const float halfW = std::max(meters(card.natural.width * scale_ / 2), 0.05f);
  const float halfH = std::max(meters(card.natural.height * scale_ / 2), 0.05f);
  if (b2Fixture* fixture = card.body->GetFixtureList()) {
    // Rescaled in place: the body keeps its contacts (and what the solver
    // learnt of them), where a new fixture would drop every contact of the
    // pile on each frame of a shake and make the next step find them again.
    // The fixture's bounds in the broad phase follow on the next step.
    static_cast<b2PolygonShape*>(fixture->GetShape())->SetAsBox(halfW, halfH);
    card.body->ResetMassData();
    card.body->SetAwake(true);
    return;
  }
  b2PolygonShape box;
  box.SetAsBox(halfW, halfH);
  b2FixtureDef fixture;
  fixture.shape = &box;
  fixture.density = kDensity;
  fixture.friction = kFriction;
  fixture.restitution = kRestitution;
  card.body->CreateFixture(&fixture);
  card.body->SetAwake(true);
}

void PileWorld::addCard(const Uuid& id, Size natural, Point centre, double angle) {
  // Keeps ids unique, which find() relies on, and ends the hold if the replaced card was the held
  // one.
  removeCard(id);
  b2BodyDef definition;
  definition.type = b2_dynamicBody;
  definition.position = toWorld(centre);
  definition.angle = static_cast<float>(angle);
  definition.linearDamping = kLinearDamping;
  definition.angularDamping = kAngularDamping;
  Card card{id, natural, world_->CreateBody(&definition)};
  shape(card);
  cards_.push_back(card);
}

void PileWorld::removeCard(const Uuid& id) {
  const auto found = find(id);
  if (found == cards_.end()) return;
  // A hold left on a removed card would keep isAtRest() false.
  if (held_ == id) held_.reset();
  world_->DestroyBody(found->body);
  cards_.erase(found);
}

bool PileWorld::hasCard(const Uuid& id) const { return find(id) != cards_.end(); }

void PileWorld::setScale(double scale) {
  // An unchanged scale must stop here, because shape() wakes each card and a resting pile would
  // start moving again.
  if (!std::isfinite(scale) || scale <= 0 || scale == scale_) return;
  scale_ = scale;
  for (Card& card : cards_) shape(card);
}

void PileWorld::step() {
  if (held_) {
    const auto card = find(*held_);
    if (card != cards_.end()) {
      // The held point is steered onto the pointer within one step.
      const b2Vec2 now = card->body->GetWorldPoint(toWorld(heldLocal_));
      const b2Vec2 target = toWorld(heldTarget_);
      const float rate = static_cast<float>(1.0 / kTimeStep);
      card->body->SetLinearVelocity(rate * (target - now));
      // Repeated in each step, so a card that was turning when grabbed keeps its angle while held.
      card->body->SetAngularVelocity(0.0f);
    }
  }
  world_->Step(static_cast<float>(kTimeStep), kVelocityIterations, kPositionIterations);
  settleCalmCards();
}

// A crowded pile can keep a few cards trembling below what the eye sees,
// which would keep the window drawing for ever: once every card has been
// calm for a while the whole pile is put to sleep.
void PileWorld::settleCalmCards() {
  if (held_) {
    calmFor_ = 0;
    return;
  }
  bool calm = true;
  bool awake = false;
  for (const Card& card : cards_) {
    if (!card.body->IsAwake()) continue;
    awake = true;
    const b2Vec2 v = card.body->GetLinearVelocity();
    if (points(v.Length()) > kCalmSpeed || std::abs(card.body->GetAngularVelocity()) > kCalmSpin) {
      calm = false;
      break;
    }
  }
  // The calm has to be unbroken: one card over either limit starts the count again, and so does a
  // pile already asleep. At 120 steps a second, 0.4 s is about 48 steps.
  calmFor_ = calm && awake ? calmFor_ + kTimeStep : 0;
  if (calmFor_ < kCalmTime) return;
  for (Card& card : cards_) card.body->SetAwake(false);
  calmFor_ = 0;
}

void PileWorld::applyVelocityChange(Vector change) {
  // A zero change returns early so that it doesn't wake sleeping cards.
  if (!change.isFinite() || (change.dx == 0 && change.dy == 0)) return;
  const b2Vec2 delta(meters(change.dx), meters(change.dy));
  for (Card& card : cards_) {
    // Passes over the held card, which is kinematic and gets its velocity from step().
    if (card.body->GetType() != b2_dynamicBody) continue;
    card.body->SetLinearVelocity(card.body->GetLinearVelocity() + delta);
    card.body->SetAwake(true);
  }
}

bool PileWorld::isAtRest() const {
  if (held_) return false;
  return std::none_of(cards_.begin(), cards_.end(), [](const Card& card) { return card.body->IsAwake(); });
}

CardPose PileWorld::poseOf(const Card& card) const {
  CardPose pose;
  pose.id = card.id;
  pose.centre = fromWorld(card.body->GetPosition());
  pose.angle = card.body->GetAngle();
  pose.natural = card.natural;
  const b2Vec2 velocity = card.body->GetLinearVelocity();
  pose.velocity = Vector{points(velocity.x), points(velocity.y)};
  pose.spin = card.body->GetAngularVelocity();
  pose.resting = !card.body->IsAwake();
  return pose;
}

std::vector<CardPose> PileWorld::poses() const {
  std::vector<CardPose> out;
  out.reserve(cards_.size());
  for (const Card& card : cards_) out.push_back(poseOf(card));
  return out;
}

std::optional<CardPose> PileWorld::pose(const Uuid& id) const {
  const auto found = find(id);
  if (found == cards_.end()) return std::nullopt;
  return poseOf(*found);
}

Rect PileWorld::frameOf(const Card& card) const {
  const Point centre = fromWorld(card.body->GetPosition());
  const double angle = card.body->GetAngle();
  const double w = card.natural.width * scale_;
  const double h = card.natural.height * scale_;
  const double c = std::abs(std::cos(angle));
  const double s = std::abs(std::sin(angle));
  // Half extents of the upright box around the turned card: 100 by 60 at a quarter turn has c = 0
  // and s = 1, giving 30 and 50.
  const double halfW = (w * c + h * s) / 2;
  const double halfH = (w * s + h * c) / 2;
  return Rect(centre.x - halfW, centre.y - halfH, 2 * halfW, 2 * halfH);
}

std::vector<Rect> PileWorld::settledFrames() const {
  std::vector<Rect> out;
  for (const Card& card : cards_) {
    if (!card.body->IsAwake()) out.push_back(frameOf(card));
  }
  return out;
}

std::vector<Rect> PileWorld::cardFrames() const {
  std::vector<Rect> out;
  out.reserve(cards_.size());
  for (const Card& card : cards_) out.push_back(frameOf(card));
  return out;
}

bool PileWorld::isTouching(const Uuid& id) const {
  const auto found = find(id);
  if (found == cards_.end()) return false;
  for (const b2ContactEdge* edge = found->body->GetContactList(); edge != nullptr; edge = edge->next) {
    // Box2D also lists contacts whose bounding boxes merely overlap, so being in the list is not
    // enough.
    if (edge->contact->IsTouching()) return true;
  }
  return false;
}

std::optional<Uuid> PileWorld::hit(Point point, const OpaqueAt& opaque) const {
  for (auto card = cards_.rbegin(); card != cards_.rend(); ++card) {
    const Point centre = fromWorld(card->body->GetPosition());
    const double angle = card->body->GetAngle();
    if (!CardHitArea::contains(point, centre, card->natural, angle, scale_)) continue;
    if (opaque) {
      // The point in the card's own axes, then as fractions from its top-left.
      const double c = std::cos(angle);
      const double s = std::sin(angle);
      const Vector d = point - centre;
      // Turns the offset back by the card's angle. At a quarter turn, a point 20 above the centre
      // gives u = 20 and v = 0; on a card 100 wide, fx is 70 / 100 = 0.7 and fy is 0.5.
      const double u = d.dx * c + d.dy * s;
      const double v = d.dy * c - d.dx * s;
      const double w = card->natural.width * scale_;
      const double h = card->natural.height * scale_;
      const double fx = w > 0 ? (u + w / 2) / w : 0.5;
      const double fy = h > 0 ? (h / 2 - v) / h : 0.5;
      // No answer counts as solid; only an explicit false lets the search go on to the card below.
      if (const std::optional<bool> solid = opaque(card->id, fx, fy); solid && !*solid) continue;
    }
    return card->id;
  }
  return std::nullopt;
}

void PileWorld::grab(const Uuid& id, Point at) {
  const auto found = find(id);
  if (found == cards_.end()) return;
  // The held card comes to the top of the pile.
  Card card = *found;
  // Erasing invalidates found, so the code from here on uses the copy, whose body pointer is the
  // same.
  cards_.erase(found);
  cards_.push_back(card);
  // A kinematic body pushes loose cards aside but is not moved by gravity or by their contacts.
  card.body->SetType(b2_kinematicBody);
  card.body->SetAwake(true);
  const b2Vec2 local = card.body->GetLocalPoint(toWorld(at));
  heldLocal_ = Point{static_cast<double>(local.x), static_cast<double>(local.y)};
  heldTarget_ = at;
  held_ = id;
}

void PileWorld::dragTo(Point to) {
  // Only stores the target; the card moves in the next step(). A non-finite point is ignored and
  // the last target stays.
  if (held_ && to.isFinite()) heldTarget_ = to;
}

void PileWorld::release(Vector velocity) {
  if (!held_) return;
  const auto found = find(*held_);
  held_.reset();
  if (found == cards_.end()) return;
  found->body->SetType(b2_dynamicBody);
  // With a non-finite velocity the card just drops from where it was let go.
  found->body->SetLinearVelocity(velocity.isFinite() ? b2Vec2(meters(velocity.dx), meters(velocity.dy)) : b2Vec2_zero);
  found->body->SetAngularVelocity(0.0f);
  found->body->SetAwake(true);
}

std::optional<Uuid> PileWorld::held() const { return held_; }

// Gives end() for an unknown id. The iterator is no longer valid once cards_ gains or loses an
// entry.
std::vector<PileWorld::Card>::iterator PileWorld::find(const Uuid& id) {
  return std::find_if(cards_.begin(), cards_.end(), [&](const Card& card) { return card.id == id; });
}

std::vector<PileWorld::Card>::const_iterator PileWorld::find(const Uuid& id) const {
  return std::find_if(cards_.begin(), cards_.end(), [&](const Card& card) { return card.id == id; });
}

}  // namespace stowpad::box
