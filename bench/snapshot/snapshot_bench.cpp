// Benchmarks of the widget's snapshot path on a generated snapshot of 2,000
// materials with a 24-card replay of 90 frames: read + filtered + selected +
// WidgetPileLayout::poses, against simply loading and parsing the same file with
// simdjson's DOM parser. Prints the ratio of the two at the end.

#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <random>
#include <string>

#include <benchmark/benchmark.h>
#include <simdjson.h>

#include "stowpad/platform/file_system.hpp"
#include "stowpad/snapshot/widget_pile_layout.hpp"
#include "stowpad/snapshot/widget_snapshot.hpp"

namespace {

using namespace stowpad;

// The replay tracks every seventh material from the end, down to index 1999 - 23 * 7 = 1838, so
// kMaterials has to stay above (kTrackedCards - 1) * 7.
constexpr int kMaterials = 2000;
constexpr int kTrackedCards = 24;
constexpr int kFrames = 90;

// Fills 16 bytes from the generator, then forces the version and variant bits of a version 4 UUID:
// a byte 6 of 0xFF becomes 0x4F, a byte 8 of 0xFF becomes 0xBF.
Uuid randomId(std::mt19937_64& random) {
  std::array<std::uint8_t, 16> bytes{};
  for (auto& b : bytes) b = static_cast<std::uint8_t>(random());
  bytes[6] = static_cast<std::uint8_t>((bytes[6] & 0x0F) | 0x40);
  bytes[8] = static_cast<std::uint8_t>((bytes[8] & 0x3F) | 0x80);
  return Uuid(bytes);
}

// One generator with a fixed seed feeds every value, so repeated runs of a build measure the same
// data. Adding, removing or reordering a draw shifts all the values after it.
WidgetSnapshot generate() {
  std::mt19937_64 random(42);
  std::uniform_real_distribution<double> unit(0, 1);
  static const char* const kCategories[] = {"screenshot", "image", "text", "link", "audio", "video", "file"};
  static const char* const kOrigins[] = {"clipboard", "fileImport", "dragDrop", "screenshot", "quickNote"};

  WidgetSnapshot snapshot;
  snapshot.date = Timestamp{724000000.25};
  snapshot.language = "en";
  snapshot.sceneWidth = 620;
  snapshot.sceneHeight = 420;
  for (int i = 0; i < kMaterials; ++i) {
    WidgetMaterial m;
    m.id = randomId(random);
    m.category = kCategories[random() % 7];
    m.name = (m.category == "text" ? "A note about the meeting on Tuesday, item " : "Screenshot 2024-06-07 at 10.15.") +
             std::to_string(i);
    // The second draw happens only when the first one passes: about a quarter of the materials
    // keep the default source, the rest split evenly between the two values.
    if (random() % 4 != 0) m.source = random() % 2 ? "manual" : "automatic";
    if (random() % 3 != 0) m.origin = kOrigins[random() % 5];
    m.favorite = random() % 5 == 0;
    m.archived = random() % 3 == 0;
    // Dates fall within the 1e6 seconds (about 11.6 days) before 724000000, so none is later than
    // the snapshot's own date.
    m.date = Timestamp{723000000 + unit(random) * 1e6};
    // The path is built from the id, which must therefore be set before this.
    if (m.category != "text" && m.category != "link") m.image = "pictures/" + m.id.string() + ".png";
    m.width = 80 + unit(random) * 400;
    m.height = 60 + unit(random) * 300;
    // Most cards have a recorded pose; a few are new.
    if (random() % 20 != 0) {
      // Keyed by the material's id string. The card is drawn at 0.3 of its size, its fifth value
      // lies within ±0.175, and the last is the material's index, different for every card.
      snapshot.poses[m.id.string()] = WidgetPose{unit(random) * 620, unit(random) * 420, m.width * 0.3,
                                                 m.height * 0.3, (unit(random) - 0.5) * 0.35, static_cast<double>(i)};
    }
    // Last step of the loop, since m must not be read once it has been moved from.
    snapshot.materials.push_back(std::move(m));
  }

  WidgetMotionReplay replay(randomId(random), Timestamp{724000000}, {});
  std::vector<std::string> tracked;
  for (int c = 0; c < kTrackedCards; ++c) tracked.push_back(snapshot.materials[kMaterials - 1 - c * 7].id.string());
  for (int f = 0; f < kFrames; ++f) {
    // Frame times are in sixtieths of a second, from 0 to 89 / 60, about 1.48 s.
    WidgetMotionFrame frame{f / 60.0, {}};
    for (int c = 0; c < kTrackedCards; ++c) {
      const double t = f / 60.0;
      // y falls from 500 with the square of the time until it meets the floor 40 + c. For card 0,
      // frame 32 gives about 44.9 and frame 33 would give 16, so it stays at 40 from there on. The
      // random parts of x and the angle keep changing after that, so settled frames still differ.
      frame.poses[tracked[c]] = WidgetPose{100 + c * 20.5 + unit(random), std::max(500 - 1600 * t * t, 40.0 + c),
                                           90.5, 70.25, 0.01 * c - 0.1 + unit(random) * 0.001, 2000.0 + c};
    }
    replay.frames.push_back(std::move(frame));
  }
  replay.arrivingIDs = std::vector<std::string>{tracked[0], tracked[1], tracked[2]};
  replay.presentationDate = Timestamp{724000000.5};
  snapshot.replay = std::move(replay);
  return snapshot;
}

// Owns a temporary folder holding the generated snapshot; the folder lives exactly as long as the
// object.
struct Fixture {
  std::string folder;
  std::string file;
  std::size_t bytes = 0;

  Fixture() {
    // mkdtemp replaces the six trailing X's in place, so the string must be writable and end with
    // them; afterwards it holds the real path.
    std::string pattern = (std::filesystem::temp_directory_path() / "stowpad-snapshot-bench-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) std::abort();
    folder = pattern;
    generate().write(folder);
    file = folder + "/snapshot.json";
    // Taken after the write, as the size comes from the file on disk; file_size throws if it is
    // not there.
    bytes = std::filesystem::file_size(file);
  }
  ~Fixture() { std::filesystem::remove_all(folder); }
};

// Built on the first call and destroyed after main returns, so the reporter can still read it at
// the end. Benchmarks call this before their timed loop to keep generation out of the figures.
Fixture& fixture() {
  static Fixture instance;
  return instance;
}

const WidgetBoxFilter kFilter{"all", "all", false, "today"};
constexpr WidgetPileLayout::Size kArea{338, 158};

void simdjsonParse(benchmark::State& state) {
  const Fixture& f = fixture();
  // Kept outside the loop so that its buffers are reused; the file itself is loaded again in each
  // iteration, as in the pipeline.
  simdjson::dom::parser parser;
  for (auto _ : state) {
    simdjson::padded_string text;
    if (simdjson::padded_string::load(f.file).get(text) != simdjson::SUCCESS) state.SkipWithError("load failed");
    simdjson::dom::element root;
    if (parser.parse(text).get(root) != simdjson::SUCCESS) state.SkipWithError("parse failed");
    benchmark::DoNotOptimize(root);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * f.bytes));
}
// RatioReporter looks this name up as a string and reads only the median aggregate, so the name
// and the repetitions must stay in step with it.
BENCHMARK(simdjsonParse)
    ->Name("simdjson_dom_load_and_parse")
    ->Unit(benchmark::kMicrosecond)
    ->Repetitions(7)
    ->ReportAggregatesOnly(true);

void snapshotPipeline(benchmark::State& state) {
  const Fixture& f = fixture();
  std::size_t shown = 0;
  for (auto _ : state) {
    std::optional<WidgetSnapshot> snapshot = WidgetSnapshot::read(f.folder);
    if (!snapshot) {
      state.SkipWithError("read failed");
      break;
    }
    // The snapshot is given up to filtered as an rvalue and must not be used afterwards; the later
    // steps work on the result.
    const WidgetSnapshot filtered = std::move(*snapshot).filtered(kFilter);
    const std::vector<WidgetMaterial> items = filtered.selected(kFilter);
    const WidgetPileLayout::PoseMap poses = WidgetPileLayout::poses(items, filtered, kArea);
    shown = poses.size();
    benchmark::DoNotOptimize(poses);
  }
  state.counters["cards"] = static_cast<double>(shown);
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * f.bytes));
}
BENCHMARK(snapshotPipeline)
    ->Name("read_filtered_selected_poses")
    ->Unit(benchmark::kMicrosecond)
    ->Repetitions(7)
    ->ReportAggregatesOnly(true);

// The parts, for profiling.
void snapshotRead(benchmark::State& state) {
  const Fixture& f = fixture();
  for (auto _ : state) benchmark::DoNotOptimize(WidgetSnapshot::read(f.folder));
}
BENCHMARK(snapshotRead)->Name("part/read")->Unit(benchmark::kMicrosecond);

void fileRead(benchmark::State& state) {
  const Fixture& f = fixture();
  for (auto _ : state) benchmark::DoNotOptimize(fs::readFile(f.file, 64u << 20));
}
BENCHMARK(fileRead)->Name("part/file_read")->Unit(benchmark::kMicrosecond);

void snapshotDecode(benchmark::State& state) {
  const Fixture& f = fixture();
  // Read once before the loop so that only decoding is timed; the buffer must outlive the views
  // taken from it.
  const fs::FileBuffer bytes = fs::readFile(f.file, 64u << 20);
  for (auto _ : state) benchmark::DoNotOptimize(WidgetSnapshot::decode(bytes.view()));
}
BENCHMARK(snapshotDecode)->Name("part/decode")->Unit(benchmark::kMicrosecond);

void filterSelectLayout(benchmark::State& state) {
  const Fixture& f = fixture();
  const WidgetSnapshot snapshot = *WidgetSnapshot::read(f.folder);
  for (auto _ : state) {
    // filtered is called on an rvalue, so each iteration starts from a fresh copy. The copy is
    // timed too, as the benchmark's name says.
    WidgetSnapshot copy = snapshot;
    const WidgetSnapshot filtered = std::move(copy).filtered(kFilter);
    const std::vector<WidgetMaterial> items = filtered.selected(kFilter);
    benchmark::DoNotOptimize(WidgetPileLayout::poses(items, filtered, kArea));
  }
}
BENCHMARK(filterSelectLayout)->Name("part/copy_filtered_selected_poses")->Unit(benchmark::kMicrosecond);

// Remembers the median time per iteration (wall clock and CPU) of the two main
// runs and prints their ratio at the end.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
      const bool median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
      // Accumulated times are in seconds and need dividing by the iterations, which must not be
      // zero.
      if (median && run.iterations > 0) {
        const auto iterations = static_cast<double>(run.iterations);
        times_[run.run_name.function_name] = {run.real_accumulated_time / iterations,
                                              run.cpu_accumulated_time / iterations};
      }
    }
  }
  // Runs once all benchmarks are done. If a command-line filter left out either main run, its
  // median is missing and no summary is printed.
  void Finalize() override {
    ConsoleReporter::Finalize();
    const auto baseline = times_.find("simdjson_dom_load_and_parse");
    const auto pipeline = times_.find("read_filtered_selected_poses");
    if (baseline == times_.end() || pipeline == times_.end()) return;
    const auto [pipelineReal, pipelineCpu] = pipeline->second;
    const auto [baselineReal, baselineCpu] = baseline->second;
    std::printf("\nsnapshot file: %zu bytes, %d materials, %d-card replay of %d frames (medians of 7 runs)\n",
                fixture().bytes, kMaterials, kTrackedCards, kFrames);
    std::printf("read + filtered + selected + poses: %.0f us (CPU %.0f us)\n", pipelineReal * 1e6, pipelineCpu * 1e6);
    std::printf("simdjson DOM load + parse:          %.0f us (CPU %.0f us)\n", baselineReal * 1e6, baselineCpu * 1e6);
    std::printf("ratio: %.2fx wall clock, %.2fx CPU (target <= 3x)\n", pipelineReal / baselineReal,
                pipelineCpu / baselineCpu);
  }

 private:
  // Benchmark name to seconds per iteration, wall clock first, CPU second.
  std::map<std::string, std::pair<double, double>> times_;
};

}  // namespace

int main(int argc, char** argv) {
  // Removes the flags it knows from argv, so whatever remains for the next check is unrecognized.
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}
