/*
 * Keeps the cards in the world equal to the shown materials and moves them on with time. show()
 * removes and adds cards, then either settles the pile at once or leaves the fall to later
 * advance() calls. advance() turns elapsed time into whole world steps, and only then lets the
 * motion and arrival models look at the result.
 */
#include "box_scene.hpp"

#include <algorithm>
#include <cmath>
#include <set>

namespace stowpad::box {

BoxScene::BoxScene(Size content, Options options)
    : world_(content), motion_(options.sensitivity), arrivals_(options.seed) {
  setReducedMotion(options.reducedMotion);
}

void BoxScene::setReducedMotion(bool reduced) {
  reducedMotion_ = reduced;
  motion_.setReducedMotion(reduced);
}

std::vector<Uuid> BoxScene::show(std::vector<BoxMaterial> materials, double time, Entry entry, Timestamp now) {
  std::set<Uuid> shown;
  for (const BoxMaterial& material : materials) shown.insert(material.id);
  for (const BoxMaterial& old : materials_) {
    if (!shown.contains(old.id)) world_.removeCard(old.id);
  }
  std::vector<Uuid> entering;
  std::vector<Size> sizes;
  for (const BoxMaterial& material : materials) {
    // A card already in the pile keeps its place; only its entry in materials_ is renewed.
    if (world_.hasCard(material.id)) continue;
    entering.push_back(material.id);
    sizes.push_back(material.cardSize);
  }
  materials_ = std::move(materials);
  if (entering.empty()) return entering;
  const std::vector<Point> starts = arrivals_.place(sizes, world_.content(), world_.scale());
  for (std::size_t i = 0; i < entering.size(); ++i) world_.addCard(entering[i], sizes[i], starts[i]);
  if (entry == Entry::settled) {
    settle();
  } else {
    arrivals_.dropped(entering, time);
    // Started after the cards were added, so the recorder finds them in the world.
    recorder_.start(entering, now, world_);
  }
  return entering;
}

bool BoxScene::advance(double time) {
  // On the first frame, or after pause(), no time has passed, so the gap is not replayed.
  if (!lastTime_) lastTime_ = time;
  pending_ += std::clamp(time - *lastTime_, 0.0, kLongestFrame);
  lastTime_ = time;
  double stepped = 0;
  for (int n = 0; n < kMostStepsPerFrame && pending_ >= PileWorld::kTimeStep; ++n) {
    world_.step();
    ++steps_;
    recorder_.stepped(PileWorld::kTimeStep, world_);
    pending_ -= PileWorld::kTimeStep;
    stepped += PileWorld::kTimeStep;
  }
  // Drops whole steps left over and keeps the fraction: with 6.5 steps waiting, four run, two are
  // dropped and half a step carries over.
  pending_ = std::fmod(pending_, PileWorld::kTimeStep);
  // Gets the time the world really ran, which can differ from the frame's length.
  motion_.frame(time, stepped, world_);
  arrivals_.frame(time, world_);
  return !world_.isAtRest() || motion_.isShaking() || recorder_.isRecording() ||
         (!reducedMotion_ && arrivals_.isActive(time));
}

// Runs apart from the frame clock: lastTime_ and pending_ stay untouched and the recorder is not
// told.
void BoxScene::settle() {
  const auto limit = static_cast<std::uint64_t>(kLongestSettle / PileWorld::kTimeStep);
  for (std::uint64_t n = 0; n < limit && !world_.isAtRest(); ++n) {
    world_.step();
    ++steps_;
  }
}

void BoxScene::resize(Size content) { world_.setContent(content); }

// The pointer holds until the next show() replaces materials_.
const BoxMaterial* BoxScene::material(const Uuid& id) const {
  const auto found =
      std::find_if(materials_.begin(), materials_.end(), [&](const BoxMaterial& m) { return m.id == id; });
  return found == materials_.end() ? nullptr : &*found;
}

Vector BoxScene::settleOffset(double time) const {
  if (reducedMotion_) return {};
  return arrivals_.settleOffset(time);
}

}  // namespace stowpad::box
