// Library store write side on libraries of 10,000 records with their files:
// addText against a plain atomic write of the same library.json bytes, a named-box
// save that moves nothing against a flat save, enableNamedBoxes (files per second),
// rollover and collections.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "stowpad/platform/file_system.hpp"
#include "stowpad/store/library.hpp"

namespace {

using namespace stowpad;

constexpr int kRecords = 10'000;

std::string freshFolder(const char* name) {
  const char* base = std::getenv("TMPDIR");
  const std::string path = std::string(base != nullptr ? base : "/tmp") + "/stowpad-bench-" + name;
  std::filesystem::remove_all(path);
  std::filesystem::create_directories(path + "/Originals");
  return path;
}

// A flat library of text notes over 100 days, a third of them archived in daily
// collections, with every stored file written.
Library makeLibrary(const char* name) {
  const std::string root = freshFolder(name);
  std::vector<Capture> records;
  records.reserve(kRecords);
  const Timestamp start = *Timestamp::parseIso8601("2024-01-01T08:00:00Z");
  for (int i = 0; i < kRecords; ++i) {
    const std::string text = "Note number " + std::to_string(i) + " with a little text to make it realistic.";
    Capture capture(text.substr(0, 48), "text", Uuid::random().string() + ".txt", text,
                    Timestamp{start.seconds + (i / 100) * 86400.0 + (i % 100) * 60.0}, std::nullopt, std::nullopt,
                    CaptureSource::manual, CaptureCategory::text, CaptureOrigin::quickNote);
    std::ofstream(root + "/Originals/" + capture.file) << text;
    records.push_back(std::move(capture));
  }
  Library library(root);
  library.items() = std::move(records);
  const Calendar utc = Calendar::utc();
  // Days 0..32 rolled over: about a third archived.
  library.rollover(Timestamp{start.seconds + 33 * 86400.0}, utc);
  library.save();
  return library;
}

void BM_PlainAtomicWriteOfLibraryJson(benchmark::State& state) {
  Library library = makeLibrary("plain");
  const std::string bytes = encodeCaptures(library.items());
  const std::string path = library.root() + "/copy.json";
  for (auto _ : state) fs::writeFileAtomically(path, bytes);
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes.size()));
}

void BM_AddText(benchmark::State& state) {
  Library library = makeLibrary("add-text");
  for (auto _ : state) {
    library.addText("A new note", std::nullopt, std::nullopt, CaptureSource::manual, std::nullopt);
  }
}

void BM_FlatSave(benchmark::State& state) {
  Library library = makeLibrary("flat-save");
  for (auto _ : state) library.save();
}

void BM_SaveNamedBoxesNothingMoved(benchmark::State& state) {
  ::setenv("TZ", "UTC", 1);
  Library library = makeLibrary("named-save");
  library.enableNamedBoxes();
  for (auto _ : state) library.saveNamedBoxes();
}

void BM_EnableNamedBoxes(benchmark::State& state) {
  ::setenv("TZ", "UTC", 1);
  std::int64_t files = 0;
  for (auto _ : state) {
    state.PauseTiming();
    Library library = makeLibrary("enable");
    state.ResumeTiming();
    library.enableNamedBoxes();
    files += kRecords;
  }
  state.counters["files/s"] = benchmark::Counter(static_cast<double>(files), benchmark::Counter::kIsRate);
}

void BM_Rollover(benchmark::State& state) {
  Library library = makeLibrary("rollover");
  const Calendar utc = Calendar::utc();
  const std::vector<Capture> base = library.items();
  const Timestamp later = *Timestamp::parseIso8601("2024-06-01T00:00:00Z");  // 67 more stale days
  for (auto _ : state) {
    state.PauseTiming();
    library.items() = base;
    state.ResumeTiming();
    benchmark::DoNotOptimize(library.rollover(later, utc));
  }
}

void BM_Collections(benchmark::State& state) {
  Library library = makeLibrary("collections");
  for (auto _ : state) benchmark::DoNotOptimize(library.collections());
}

BENCHMARK(BM_PlainAtomicWriteOfLibraryJson)->Unit(benchmark::kMillisecond)->MinTime(2);
BENCHMARK(BM_AddText)->Unit(benchmark::kMillisecond)->MinTime(2);
BENCHMARK(BM_FlatSave)->Unit(benchmark::kMillisecond)->MinTime(2);
BENCHMARK(BM_SaveNamedBoxesNothingMoved)->Unit(benchmark::kMillisecond)->MinTime(2);
BENCHMARK(BM_EnableNamedBoxes)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_Rollover)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Collections)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
