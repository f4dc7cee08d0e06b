// The box's physics alone: one fixed step of a pile of 200 picture-sized cards
// in a medium box's content area while the window is shaken (a velocity change
// every few steps, as window moves give), and while it rests.
#include <benchmark/benchmark.h>

#include <random>

#include "pile_world.hpp"

namespace stowpad::box {
namespace {

constexpr Size kMediumContent{592.72, 442.72};

void settle(PileWorld& world, int cards) {
  std::mt19937 random(3);
  std::uniform_real_distribution<double> x(60, kMediumContent.width - 60);
  std::uniform_real_distribution<double> side(60, 120);
  for (int n = 0; n < cards; ++n) {
    const Uuid id = Uuid::random();
    world.addCard(id, Size{side(random), side(random)}, Point{x(random), kMediumContent.height + 40.0 + n * 30});
  }
  for (int n = 0; n < 20 * 120 && !world.isAtRest(); ++n) world.step();
}

void BM_PileStepWhileShaken(benchmark::State& state) {
  PileWorld world(kMediumContent);
  settle(world, static_cast<int>(state.range(0)));
  int n = 0;
  for (auto _ : state) {
    // A window moved back and forth 60 pixels every 30 ms.
    if (n % 4 == 0) world.applyVelocityChange(Vector{(n / 4) % 2 == 0 ? 900.0 : -900.0, 0});
    world.step();
    ++n;
  }
  state.counters["cards"] = static_cast<double>(world.cardCount());
}
BENCHMARK(BM_PileStepWhileShaken)->Arg(200)->Unit(benchmark::kMicrosecond);

// As a crowded pile is while shaken: the cards' scale changes on every frame
// (two steps) as the packing shrinks them, and grows back.
void BM_PileStepWhileShakenAndRescaled(benchmark::State& state) {
  PileWorld world(kMediumContent);
  settle(world, static_cast<int>(state.range(0)));
  int n = 0;
  double scale = 1;
  double change = 0.995;
  for (auto _ : state) {
    if (n % 4 == 0) world.applyVelocityChange(Vector{(n / 4) % 2 == 0 ? 900.0 : -900.0, 0});
    if (n % 2 == 0) {
      scale *= change;
      if (scale < 0.6 || scale > 1) change = 1 / change;
      world.setScale(scale);
    }
    world.step();
    ++n;
  }
  state.counters["cards"] = static_cast<double>(world.cardCount());
}
BENCHMARK(BM_PileStepWhileShakenAndRescaled)->Arg(200)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace stowpad::box
