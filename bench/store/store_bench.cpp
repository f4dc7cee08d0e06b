// Library store write side, each target next to the baseline it is judged against
// (bench/store/ratios.py prints the ratios; bench/store/run runs both):
// - addText at 10k, 100k and 300k records against a plain atomic write of the same
//   library.json bytes, the two in turns (target: at most 1.5x, and linear from 100k
//   to 300k);
// - the named-box save that moves nothing against a flat save of the same records,
//   the two in turns (at most 1.5x);
// - enableNamedBoxes of 10k files against a loop of plain renames of the same files;
// - encoding a whole library in memory (linear in the number of records);
// - rollover and collections.
// Libraries of notes over 100 days, a third archived in daily collections; stored
// files exist only where a benchmark reads them (named boxes).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "stowpad/platform/file_system.hpp"
#include "stowpad/store/library.hpp"

namespace {

using namespace stowpad;

enum class Files { none, written };

const Timestamp kStart = *Timestamp::parseIso8601("2024-01-01T08:00:00Z");

std::string freshFolder(const std::string& name) {
  const char* base = std::getenv("TMPDIR");
  const std::string path = std::string(base != nullptr ? base : "/tmp") + "/stowpad-bench-" + name;
  std::filesystem::remove_all(path);
  std::filesystem::create_directories(path + "/Originals");
  return path;
}

// `count` notes, 100 a day, the days before day 33 rolled over into collections.
Library makeLibrary(const std::string& name, std::int64_t count, Files files) {
  const std::string root = freshFolder(name);
  std::vector<Capture> records;
  records.reserve(static_cast<std::size_t>(count));
  for (std::int64_t i = 0; i < count; ++i) {
    const std::string text = "Note number " + std::to_string(i) + " with a little text to make it realistic.";
    Capture capture(text.substr(0, 48), "text", Uuid::random().string() + ".txt", text,
                    Timestamp{kStart.seconds + static_cast<double>(i / 100) * 86400.0 + static_cast<double>(i % 100) * 60.0},
                    std::nullopt, std::nullopt, CaptureSource::manual, CaptureCategory::text, CaptureOrigin::quickNote);
    if (files == Files::written) std::ofstream(root + "/Originals/" + capture.file) << text;
    records.push_back(std::move(capture));
  }
  Library library(root);
  library.replaceItems(std::move(records));
  library.rollover(Timestamp{kStart.seconds + 33 * 86400.0}, Calendar::utc());
  library.setCalendar(Calendar::utc());
  library.save();
  return library;
}

void removeLibrary(const Library& library) { std::filesystem::remove_all(library.root()); }

// The library the flat benchmarks of one size share: built once (Google Benchmark
// calls a benchmark several times while it settles the iteration count) and
// replaced when a benchmark asks for another size. addText makes it grow by the
// notes it adds, a small fraction of its size.
Library& sharedLibrary(std::int64_t count) {
  static std::optional<Library> library;
  static std::int64_t size = 0;
  if (!library || size != count) {
    if (library) removeLibrary(*library);
    library.reset();
    library.emplace(makeLibrary("shared", count, Files::none));
    size = count;
  }
  return *library;
}

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values.empty() ? 0 : values[values.size() / 2];
}

// Runs `baseline` and `target` in turns, once each per iteration: the disk's speed
// here drifts from second to second, and both should see the same disk. The
// benchmark's own time is the target's; it reports the median of each (baseline_ms,
// target_ms) and of the ratio of each pair (ratio).
template <typename Baseline, typename Target>
void timeInTurns(benchmark::State& state, Baseline baseline, Target target) {
  using Clock = std::chrono::steady_clock;
  std::vector<double> baselineTimes;
  std::vector<double> targetTimes;
  std::vector<double> ratios;
  for (auto _ : state) {
    const Clock::time_point start = Clock::now();
    baseline();
    const Clock::time_point middle = Clock::now();
    target();
    const Clock::time_point end = Clock::now();
    baselineTimes.push_back(std::chrono::duration<double, std::milli>(middle - start).count());
    targetTimes.push_back(std::chrono::duration<double, std::milli>(end - middle).count());
    ratios.push_back(targetTimes.back() / baselineTimes.back());
    state.SetIterationTime(std::chrono::duration<double>(end - middle).count());
  }
  state.counters["baseline_ms"] = median(baselineTimes);
  state.counters["target_ms"] = median(targetTimes);
  state.counters["ratio"] = median(ratios);
}

// addText against its baseline, library.json's bytes written with the same atomic
// write, in turns.
void BM_AddText(benchmark::State& state) {
  Library& library = sharedLibrary(state.range(0));
  const std::string bytes = encodeCaptures(library.items());
  const std::string copy = library.root() + "/library-copy.json";
  timeInTurns(
      state, [&] { fs::writeFileAtomically(copy, bytes); },
      [&] { library.addText("A new note", std::nullopt, std::nullopt, CaptureSource::manual, std::nullopt); });
}

// Every record encoded afresh, in memory: the step that must stay linear.
void BM_EncodeAll(benchmark::State& state) {
  Library& library = sharedLibrary(state.range(0));
  for (auto _ : state) benchmark::DoNotOptimize(encodeCaptures(library.items()));
}

// The named-box save that moves nothing against its baseline, a flat save of the
// same records (the same library.json bytes) in another folder, in turns.
void BM_SaveNamedBoxesNothingMoved(benchmark::State& state) {
  static std::optional<Library> library;
  static std::optional<Library> flat;
  if (!library) {
    library.emplace(makeLibrary("named-save", state.range(0), Files::written));
    library->enableNamedBoxes();
    flat.emplace(freshFolder("named-flat"));
    flat->replaceItems(library->items());
    flat->save();
    // The box folders of a library in use were last changed well before a save that
    // moves nothing; listings of folders changed in the last 2 s are read afresh.
    std::this_thread::sleep_for(std::chrono::milliseconds(2100));
  }
  timeInTurns(state, [&] { flat->save(); }, [&] { library->save(); });
}

// Baseline of enableNamedBoxes: each stored file renamed into another folder.
void BM_RenameLoop(benchmark::State& state) {
  std::int64_t files = 0;
  for (auto _ : state) {
    state.PauseTiming();
    Library library = makeLibrary("renames", state.range(0), Files::written);
    std::filesystem::create_directories(library.root() + "/Moved");
    state.ResumeTiming();
    for (const Capture& capture : library.items()) {
      const std::string from = library.root() + "/Originals/" + capture.file;
      const std::string to = library.root() + "/Moved/" + capture.file;
      if (std::rename(from.c_str(), to.c_str()) != 0) state.SkipWithError("rename failed");
    }
    files += state.range(0);
    state.PauseTiming();
    removeLibrary(library);
    state.ResumeTiming();
  }
  state.counters["files/s"] = benchmark::Counter(static_cast<double>(files), benchmark::Counter::kIsRate);
}

void BM_EnableNamedBoxes(benchmark::State& state) {
  std::int64_t files = 0;
  for (auto _ : state) {
    state.PauseTiming();
    Library library = makeLibrary("enable", state.range(0), Files::written);
    state.ResumeTiming();
    library.enableNamedBoxes();
    files += state.range(0);
    state.PauseTiming();
    removeLibrary(library);
    state.ResumeTiming();
  }
  state.counters["files/s"] = benchmark::Counter(static_cast<double>(files), benchmark::Counter::kIsRate);
}

void BM_Rollover(benchmark::State& state) {
  Library& library = sharedLibrary(state.range(0));
  const Calendar utc = Calendar::utc();
  const std::vector<Capture> base = library.items();
  const Timestamp later = *Timestamp::parseIso8601("2024-06-01T00:00:00Z");  // 67 more stale days
  for (auto _ : state) {
    state.PauseTiming();
    library.replaceItems(base);
    state.ResumeTiming();
    benchmark::DoNotOptimize(library.rollover(later, utc));
  }
  library.replaceItems(base);
}

void BM_Collections(benchmark::State& state) {
  Library& library = sharedLibrary(state.range(0));
  for (auto _ : state) benchmark::DoNotOptimize(library.collections());
}

// Each target right after its baseline, sizes in turn, so that both see the same
// machine and only one large library is held at a time.
void registerAll() {
  using benchmark::RegisterBenchmark;
  const auto ms = benchmark::kMillisecond;
  for (const std::int64_t size : {10'000, 100'000, 300'000}) {
    RegisterBenchmark("BM_AddText", BM_AddText)->Arg(size)->Unit(ms)->MinTime(2)->UseManualTime();
    if (size == 10'000) {
      RegisterBenchmark("BM_SaveNamedBoxesNothingMoved", BM_SaveNamedBoxesNothingMoved)
          ->Arg(size)
          ->Unit(ms)
          ->MinTime(2)
          ->UseManualTime();
      RegisterBenchmark("BM_Rollover", BM_Rollover)->Arg(size)->Unit(ms);
      RegisterBenchmark("BM_Collections", BM_Collections)->Arg(size)->Unit(ms);
    } else {
      RegisterBenchmark("BM_EncodeAll", BM_EncodeAll)->Arg(size)->Unit(ms)->MinTime(1);
    }
  }
  RegisterBenchmark("BM_RenameLoop", BM_RenameLoop)->Arg(10'000)->Unit(ms)->Iterations(2);
  RegisterBenchmark("BM_EnableNamedBoxes", BM_EnableNamedBoxes)->Arg(10'000)->Unit(ms)->Iterations(2);
}

}  // namespace

int main(int argc, char** argv) {
  registerAll();
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  for (const char* name : {"shared", "named-save", "named-flat", "renames", "enable"}) std::filesystem::remove_all(freshFolder(name));
  return 0;
}
