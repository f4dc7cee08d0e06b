// Speed of the per-event motion models, and proof that they do not allocate.
//
// Every figure is given per update (or per positions call) and as a ratio to a
// baseline measured in the same run:
// - PileMotion.update against a loop that only reads the same recording and
//   measures each step's length (the least any motion model must do);
// - PileArrival.positions against drawing the same number of random values
//   from the same generator.
// Global operator new is replaced to count heap allocations during the timed
// loops; the summary prints allocations per call.
#include <benchmark/benchmark.h>

#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <new>
#include <numbers>
#include <random>
#include <string>
#include <vector>

#include "stowpad/motion/pile_arrival.hpp"
#include "stowpad/motion/pile_motion.hpp"

namespace {

std::atomic<std::uint64_t> gAllocations{0};

}  // namespace

// Out of line, so the compiler does not pair our malloc and free with its own
// idea of new and delete at the call sites.
[[gnu::noinline]] void* operator new(std::size_t size) {
  gAllocations.fetch_add(1, std::memory_order_relaxed);
  if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
  throw std::bad_alloc();
}
void* operator new[](std::size_t size) { return ::operator new(size); }
[[gnu::noinline]] void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  gAllocations.fetch_add(1, std::memory_order_relaxed);
  return std::malloc(size == 0 ? 1 : size);
}
void* operator new[](std::size_t size, const std::nothrow_t& tag) noexcept { return ::operator new(size, tag); }
[[gnu::noinline]] void operator delete(void* p) noexcept { std::free(p); }
[[gnu::noinline]] void operator delete[](void* p) noexcept { std::free(p); }
[[gnu::noinline]] void operator delete(void* p, std::size_t) noexcept { std::free(p); }
[[gnu::noinline]] void operator delete[](void* p, std::size_t) noexcept { std::free(p); }

namespace {

using stowpad::PileMotion;
using stowpad::Point;
using stowpad::Size;

struct Event {
  Point origin;
  double time;
};

// A 10-second pointer recording at 1 kHz: a drag, a horizontal shake of
// growing strength, a rest, a vertical shake, a diagonal fling; hand jitter
// from a seeded generator, so every run replays the same events.
const std::vector<Event>& recordedShake() {
  static const std::vector<Event> events = [] {
    std::vector<Event> out;
    std::mt19937_64 rng(20240601);
    std::normal_distribution<double> jitter(0, 0.4);  // only shapes the data, not the timing
    const double pi = std::numbers::pi;
    for (int k = 0; k < 10000; ++k) {
      const double t = 100 + k / 1000.0;
      const double s = k / 1000.0;
      double x = 400;
      double y = 300;
      if (s < 1.5) {
        x += 120 * s;  // slow drag
      } else if (s < 5) {
        const double strength = 30 + 15 * (s - 1.5);
        x += 180 + strength * std::sin(2 * pi * 4.5 * (s - 1.5));
      } else if (s < 6) {
        x += 180;  // rest
      } else if (s < 8.5) {
        x += 180;
        y += 55 * std::sin(2 * pi * 5 * (s - 6));
      } else {
        x += 180 + 900 * (s - 8.5);
        y += 300 * (s - 8.5);
      }
      out.push_back({{x + jitter(rng), y + jitter(rng)}, t});
    }
    return out;
  }();
  return events;
}

std::vector<Size> arrivingCards() {
  std::vector<Size> sizes;
  for (int i = 0; i < 24; ++i) sizes.push_back({84.0 + (i * 37) % 120, 70.0 + (i * 53) % 110});
  return sizes;
}

constexpr Size kViewport{620, 470};

// Work units per iteration and allocations seen, per benchmark, for the summary.
struct Measure {
  double unitsPerIteration = 1;
  double allocationsPerUnit = 0;
};
std::map<std::string, Measure> gMeasures;

void record(benchmark::State& state, const char* name, double unitsPerIteration, std::uint64_t allocations) {
  const double units = unitsPerIteration * static_cast<double>(state.iterations());
  state.counters["allocs_per_unit"] = static_cast<double>(allocations) / units;
  state.SetItemsProcessed(static_cast<std::int64_t>(units));
  gMeasures[name] = {unitsPerIteration, static_cast<double>(allocations) / units};
}

void BM_Baseline_ReadRecording(benchmark::State& state) {
  const auto& events = recordedShake();
  const std::uint64_t before = gAllocations.load();
  for (auto _ : state) {
    double total = 0;
    Point previous = events.front().origin;
    for (const Event& e : events) {
      total += std::hypot(e.origin.x - previous.x, e.origin.y - previous.y);
      previous = e.origin;
    }
    benchmark::DoNotOptimize(total);
  }
  record(state, "BM_Baseline_ReadRecording", static_cast<double>(events.size()), gAllocations.load() - before);
}
BENCHMARK(BM_Baseline_ReadRecording);

void BM_PileMotion_Update(benchmark::State& state) {
  const auto& events = recordedShake();
  int packs = 0;
  const std::uint64_t before = gAllocations.load();
  for (auto _ : state) {
    PileMotion motion;
    for (const Event& e : events) {
      const PileMotion::Sample sample = motion.update(e.origin, e.time, 0.7);
      packs += sample.shouldPack;
      benchmark::DoNotOptimize(sample);
    }
  }
  record(state, "BM_PileMotion_Update", static_cast<double>(events.size()), gAllocations.load() - before);
  state.counters["packs_per_replay"] = static_cast<double>(packs) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_PileMotion_Update);

// Counts draws so the baseline can draw exactly as many.
struct CountingGenerator {
  using result_type = std::uint64_t;
  static constexpr result_type min() { return 0; }
  static constexpr result_type max() { return ~std::uint64_t{0}; }
  std::mt19937_64 inner;
  std::uint64_t draws = 0;
  result_type operator()() {
    ++draws;
    return inner();
  }
};

double drawsPerPositionsCall() {
  static const double draws = [] {
    const auto sizes = arrivingCards();
    CountingGenerator g{std::mt19937_64(7)};
    std::vector<Point> out(sizes.size());
    constexpr int kCalls = 1000;
    for (int i = 0; i < kCalls; ++i) {
      stowpad::PileArrival::positions(std::span<const Size>(sizes), kViewport, 0.9, g, std::span<Point>(out));
    }
    return static_cast<double>(g.draws) / kCalls;
  }();
  return draws;
}

void BM_Baseline_DrawPairs(benchmark::State& state) {
  const auto draws = static_cast<int>(std::lround(drawsPerPositionsCall()));
  std::mt19937_64 rng(7);
  const std::uint64_t before = gAllocations.load();
  for (auto _ : state) {
    double total = 0;
    for (int i = 0; i < draws; ++i) total += stowpad::PileArrival::uniformClosed(rng, 0.0, 100.0);
    benchmark::DoNotOptimize(total);
  }
  record(state, "BM_Baseline_DrawPairs", 1, gAllocations.load() - before);
  state.counters["draws"] = draws;
}
BENCHMARK(BM_Baseline_DrawPairs);

void BM_PileArrival_Positions_IntoBuffer(benchmark::State& state) {
  const auto sizes = arrivingCards();
  std::vector<Point> out(sizes.size());
  std::mt19937_64 rng(7);
  const std::uint64_t before = gAllocations.load();
  for (auto _ : state) {
    stowpad::PileArrival::positions(std::span<const Size>(sizes), kViewport, 0.9, rng, std::span<Point>(out));
    benchmark::DoNotOptimize(out.data());
  }
  record(state, "BM_PileArrival_Positions_IntoBuffer", 1, gAllocations.load() - before);
}
BENCHMARK(BM_PileArrival_Positions_IntoBuffer);

void BM_PileArrival_Positions_Vector(benchmark::State& state) {
  const auto sizes = arrivingCards();
  std::mt19937_64 rng(7);
  const std::uint64_t before = gAllocations.load();
  for (auto _ : state) {
    auto points = stowpad::PileArrival::positions(std::span<const Size>(sizes), kViewport, 0.9, rng);
    benchmark::DoNotOptimize(points.data());
  }
  record(state, "BM_PileArrival_Positions_Vector", 1, gAllocations.load() - before);
}
BENCHMARK(BM_PileArrival_Positions_Vector);

// Console output as usual, plus each benchmark's CPU time for the summary (CPU
// rather than wall time: the machine's two cores are shared with other work).
class SummaryReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      if (run.run_type == Run::RT_Iteration && !run.error_occurred) {
        nanoseconds_[run.benchmark_name()] =
            run.GetAdjustedCPUTime() * 1e9 / benchmark::GetTimeUnitMultiplier(run.time_unit);
      }
    }
    ConsoleReporter::ReportRuns(runs);
  }

  double perUnit(const std::string& name) const {
    const auto time = nanoseconds_.find(name);
    const auto measure = gMeasures.find(name);
    if (time == nanoseconds_.end() || measure == gMeasures.end()) return NAN;
    return time->second / measure->second.unitsPerIteration;
  }

 private:
  std::map<std::string, double> nanoseconds_;
};

void printLine(const SummaryReporter& r, const char* label, const std::string& name, const std::string& baseline) {
  const auto m = gMeasures.find(name);
  std::printf("%-44s %9.1f ns   %6.2f x baseline   %.3g allocations per call\n", label, r.perUnit(name),
              r.perUnit(name) / r.perUnit(baseline), m == gMeasures.end() ? NAN : m->second.allocationsPerUnit);
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  SummaryReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();

  std::printf("\nSummary (CPU time per call; baselines measured in this run)\n");
  printLine(reporter, "PileMotion.update, 10 s shake at 1 kHz", "BM_PileMotion_Update", "BM_Baseline_ReadRecording");
  printLine(reporter, "PileArrival.positions, 24 cards, buffer", "BM_PileArrival_Positions_IntoBuffer",
            "BM_Baseline_DrawPairs");
  printLine(reporter, "PileArrival.positions, 24 cards, vector", "BM_PileArrival_Positions_Vector",
            "BM_Baseline_DrawPairs");
  return 0;
}
