// The widget's timeline build for a medium widget with 200 picture materials
// (4000 × 3000 JPEGs), through the real plug-in as a host loads it, measured
// against decoding the same pictures at full size in the same run.
//
// Peak RSS is the process's high-water mark (getrusage). The pictures are made in
// a child process so that making them does not raise this process's mark; the
// baseline is taken after the plug-in is loaded and its libraries started (one
// small timeline build), as a widget host would be when it asks for a timeline.
//
// usage: widget_timeline_bench [DATA_DIR]   (pictures are kept there between runs;
// default /tmp/stowpad-widget-bench)
#include <dlfcn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vips/vips.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "raster_image_loader.hpp"
#include "stowpad/snapshot/widget_snapshot.hpp"
#include "stowpad/widget/stowpad_widget.h"

namespace {

constexpr int kPictures = 200;
constexpr int kDistinct = 8;
constexpr int kWidth = 4000;
constexpr int kHeight = 3000;

long peakKilobytes() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

double seconds(std::chrono::steady_clock::duration d) { return std::chrono::duration<double>(d).count(); }

// Makes the pictures (8 distinct noisy ones, copied) in a child process.
void makePictures(const std::string& folder) {
  if (std::filesystem::exists(folder + "/Pictures/p199.jpg")) return;
  const pid_t child = fork();
  if (child == 0) {
    if (VIPS_INIT("bench") != 0) _exit(1);
    std::filesystem::create_directories(folder + "/Pictures");
    for (int i = 0; i < kDistinct; ++i) {
      VipsImage* noise = nullptr;
      VipsImage* shaded = nullptr;
      VipsImage* bands = nullptr;
      VipsImage* out = nullptr;
      vips_gaussnoise(&noise, kWidth, kHeight, "mean", 128.0, "sigma", 30.0, nullptr);
      double a[3] = {1.0, 0.5 + i * 0.05, 1.2 - i * 0.08};
      double b[3] = {static_cast<double>(i * 10), 20.0, -10.0};
      VipsImage* three[3] = {noise, noise, noise};
      vips_bandjoin(three, &bands, 3, nullptr);
      vips_linear(bands, &shaded, a, b, 3, nullptr);
      vips_cast_uchar(shaded, &out, nullptr);
      const std::string path = folder + "/Pictures/d" + std::to_string(i) + ".jpg";
      if (vips_jpegsave(out, path.c_str(), "Q", 85, nullptr) != 0) _exit(1);
      for (VipsImage* image : {noise, bands, shaded, out}) g_object_unref(image);
    }
    for (int i = 0; i < kPictures; ++i) {
      std::filesystem::copy_file(folder + "/Pictures/d" + std::to_string(i % kDistinct) + ".jpg",
                                 folder + "/Pictures/p" + std::to_string(i) + ".jpg",
                                 std::filesystem::copy_options::overwrite_existing);
    }
    _exit(0);
  }
  int status = 0;
  waitpid(child, &status, 0);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    std::fprintf(stderr, "cannot make the pictures\n");
    std::exit(1);
  }
}

void publish(const std::string& shared, int count) {
  std::vector<stowpad::WidgetMaterial> materials;
  for (int i = 0; i < count; ++i) {
    stowpad::WidgetMaterial m;
    m.id = stowpad::Uuid::random();
    m.name = "Picture " + std::to_string(i);
    m.category = "image";
    m.source = "manual";
    m.date = stowpad::Timestamp{1000.0 + i};
    m.image = "Pictures/p" + std::to_string(i % kPictures) + ".jpg";
    m.width = 140;
    m.height = 105;
    materials.push_back(std::move(m));
  }
  stowpad::WidgetSnapshot(stowpad::Timestamp{2000}, "en", std::move(materials), {}, 592, 480, std::nullopt)
      .write(shared);
}

}  // namespace

int main(int argc, char** argv) {
  std::string data = "/tmp/stowpad-widget-bench";
  for (int i = 1; i < argc; ++i) {
    if (std::string(argv[i]).rfind("--", 0) != 0) data = argv[i];  // bench/run passes --benchmark_* flags
  }
  const std::string shared = data + "/group/MediumBox";
  makePictures(shared);
  setenv("STOWPAD_GROUP_CONTAINER", (data + "/group").c_str(), 1);

  void* plugin = dlopen(STOWPAD_WIDGET_PLUGIN_FILE, RTLD_NOW | RTLD_LOCAL);
  if (plugin == nullptr) {
    std::fprintf(stderr, "%s\n", dlerror());
    return 1;
  }
  auto entry = reinterpret_cast<StowpadWidgetEntryV1>(dlsym(plugin, STOWPAD_WIDGET_ENTRY_SYMBOL));
  const StowpadWidgetRegistration* widget = entry();
  const StowpadWidgetContext context{STOWPAD_WIDGET_FAMILY_MEDIUM, 364, 170, std::nan("")};
  const StowpadWidgetConfiguration configuration{nullptr, nullptr, nullptr, -1};
  const StowpadWidgetViewOptions options{STOWPAD_WIDGET_RENDERING_FULL_COLOR, 0, 2};

  // Warm-up: the plug-in's libraries started, as in a running host.
  publish(shared, 3);
  widget->release_timeline(widget->timeline(&configuration, &context));
  publish(shared, kPictures);
  const long baseline = peakKilobytes();

  const auto start = std::chrono::steady_clock::now();
  StowpadWidgetTimeline* timeline = widget->timeline(&configuration, &context);
  const auto built = std::chrono::steady_clock::now();
  char* error = nullptr;
  const int rendered = widget->render_png(timeline, 0, &context, &options, (data + "/entry.png").c_str(), &error);
  const auto painted = std::chrono::steady_clock::now();
  const long peak = peakKilobytes();
  widget->release_timeline(timeline);
  if (rendered != 0) {
    std::fprintf(stderr, "render failed: %s\n", error ? error : "?");
    return 1;
  }

  const auto decodeStart = std::chrono::steady_clock::now();
  std::size_t bytes = 0;
  for (int i = 0; i < kPictures; ++i) {
    bytes += stowpad::loadRasterImage(shared + "/Pictures/p" + std::to_string(i) + ".jpg").pixels.size();
  }
  const auto decodeEnd = std::chrono::steady_clock::now();
  const long decodePeak = peakKilobytes();

  std::printf("medium widget, %d pictures of %dx%d (JPEG), CPUs online: %ld, load average: ", kPictures, kWidth,
              kHeight, sysconf(_SC_NPROCESSORS_ONLN));
  double load[3] = {0, 0, 0};
  if (getloadavg(load, 3) == 3) std::printf("%.2f %.2f %.2f\n", load[0], load[1], load[2]);
  std::printf("timeline build (thumbnails, pile pre-rendered): %8.3f s\n", seconds(built - start));
  std::printf("painting the entry's PNG:                       %8.3f s\n", seconds(painted - built));
  std::printf("full-size decode of the same pictures:          %8.3f s (%.1f MB of pixels)\n",
              seconds(decodeEnd - decodeStart), bytes / 1e6);
  std::printf("time ratio full-size decode / timeline build:   %8.2f\n",
              seconds(decodeEnd - decodeStart) / seconds(built - start));
  std::printf("host baseline peak RSS:                         %8.1f MB\n", baseline / 1024.0);
  std::printf("peak RSS beyond baseline (build + paint):       %8.1f MB (limit 30 MB)\n", (peak - baseline) / 1024.0);
  std::printf("peak RSS beyond baseline after full decodes:    %8.1f MB\n", (decodePeak - baseline) / 1024.0);
  return peak - baseline <= 30 * 1024 ? 0 : 2;
}
