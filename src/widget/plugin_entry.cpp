// The plug-in's C entry point: the widget registration (kind, names, families,
// margins, the configuration intent with its parameters) and the provider and
// view functions behind the C interface. No exception leaves this file.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>

#include "box_provider.hpp"
#include "stowpad/build_settings.hpp"
#include "stowpad/platform/json_writer.hpp"
#include "stowpad/widget/stowpad_widget.h"
#include "view_json.hpp"
#include "view_painter.hpp"

struct StowpadWidgetTimeline {
  stowpad::widget::BoxTimeline timeline;
  std::optional<std::string> sharedFolder;
};

namespace stowpad::widget {
namespace {

template <std::size_t N>
constexpr std::array<StowpadWidgetCase, N> cCases(const std::array<BoxWidgetCase, N>& cases) {
  std::array<StowpadWidgetCase, N> out{};
  for (std::size_t i = 0; i < N; ++i) out[i] = {cases[i].rawValue.data(), cases[i].title.data()};
  return out;
}

// The enumerations' texts are literals, so their data() are NUL-terminated.
constexpr auto kScopeCases = cCases(BoxWidgetScope::cases);
constexpr auto kSourceCases = cCases(BoxWidgetSource::cases);
constexpr auto kTypeCases = cCases(BoxWidgetType::cases);

const StowpadWidgetParameter kParameters[] = {
    {"scope", "Scope", BoxWidgetScope::typeName.data(), BoxWidgetScope::typeTitle.data(), kScopeCases.data(),
     kScopeCases.size(), "today"},
    {"source", "Source", BoxWidgetSource::typeName.data(), BoxWidgetSource::typeTitle.data(), kSourceCases.data(),
     kSourceCases.size(), "all"},
    {"type", "Types", BoxWidgetType::typeName.data(), BoxWidgetType::typeTitle.data(), kTypeCases.data(),
     kTypeCases.size(), "all"},
    {"favoritesOnly", "Favorites only", "flag", nullptr, nullptr, 0, "false"},
};

const StowpadWidgetFamily kFamilies[] = {STOWPAD_WIDGET_FAMILY_SMALL, STOWPAD_WIDGET_FAMILY_MEDIUM,
                                         STOWPAD_WIDGET_FAMILY_LARGE};

// The host's log sink, when it gave one.
class CallbackSink final : public LogSink {
 public:
  StowpadWidgetLogSink sink = nullptr;
  void* user = nullptr;
  bool enabled = false;
  bool informationEnabled() const noexcept override { return enabled; }
  void information(std::string_view line) noexcept override {
    const std::string text(line);
    sink(6 /* LOG_INFO */, text.c_str(), user);
  }
};

std::mutex gSinkMutex;
CallbackSink gCallbackSink;
bool gUseCallback = false;

char* copyString(std::string_view text) noexcept {
  char* out = static_cast<char*>(std::malloc(text.size() + 1));
  if (out == nullptr) return nullptr;
  std::memcpy(out, text.data(), text.size());
  out[text.size()] = '\0';
  return out;
}

void setError(char** error, std::string_view message) noexcept {
  if (error != nullptr) *error = copyString(message);
}

ProviderEnvironment environmentFor(const StowpadWidgetContext* context) {
  ProviderEnvironment environment = ProviderEnvironment::system();
  if (context != nullptr && std::isfinite(context->now)) {
    const Timestamp now{context->now};
    environment.clock = [now] { return now; };
  }
  std::lock_guard lock(gSinkMutex);
  if (gUseCallback) environment.log = &gCallbackSink;
  return environment;
}

RenderedPile::Size sizeOf(const StowpadWidgetContext* context) {
  if (context == nullptr) return {364, 170};
  return {context->width, context->height};
}

BoxConfiguration configurationOf(const StowpadWidgetConfiguration* configuration) {
  if (configuration == nullptr) return BoxConfiguration{};
  return BoxConfiguration::fromRawValues(configuration->scope, configuration->source, configuration->type,
                                         configuration->favorites_only);
}

ViewEnvironment viewEnvironment(const StowpadWidgetTimeline* timeline, const StowpadWidgetContext* context,
                                const StowpadWidgetViewOptions* options) {
  ViewEnvironment environment;
  if (context != nullptr) {
    environment.family = static_cast<WidgetFamily>(std::clamp(static_cast<int>(context->family), 0, 2));
    environment.width = context->width;
    environment.height = context->height;
  }
  if (options != nullptr) {
    environment.renderingMode = static_cast<RenderingMode>(std::clamp(static_cast<int>(options->rendering_mode), 0, 2));
    environment.reduceMotion = options->reduce_motion != 0;
  }
  environment.sharedFolder = timeline->sharedFolder;
  environment.scheme = build::kAppScheme;
  return environment;
}

double scaleOf(const StowpadWidgetViewOptions* options) {
  return options != nullptr && options->scale > 0 && std::isfinite(options->scale) ? options->scale : 2;
}

StowpadWidgetTimeline* wrap(BoxTimeline timeline, const ProviderEnvironment& environment) {
  auto* out = new StowpadWidgetTimeline;
  out->timeline = std::move(timeline);
  out->sharedFolder = environment.sharedFolder;
  return out;
}

StowpadWidgetTimeline* placeholder(const StowpadWidgetContext* context) noexcept try {
  const ProviderEnvironment environment = environmentFor(context);
  BoxTimeline timeline;
  timeline.entries.push_back(BoxProvider::placeholder(environment.clock()));
  timeline.reloadAfter = Timestamp{std::nan("")};
  return wrap(std::move(timeline), environment);
} catch (...) {
  return nullptr;
}

StowpadWidgetTimeline* snapshot(const StowpadWidgetConfiguration* configuration,
                                const StowpadWidgetContext* context) noexcept try {
  const ProviderEnvironment environment = environmentFor(context);
  BoxTimeline timeline;
  timeline.entries.push_back(BoxProvider::snapshot(configurationOf(configuration), sizeOf(context), environment));
  timeline.reloadAfter = Timestamp{std::nan("")};
  return wrap(std::move(timeline), environment);
} catch (...) {
  return nullptr;
}

StowpadWidgetTimeline* timeline(const StowpadWidgetConfiguration* configuration,
                                const StowpadWidgetContext* context) noexcept try {
  const ProviderEnvironment environment = environmentFor(context);
  return wrap(BoxProvider::timeline(configurationOf(configuration), sizeOf(context), environment), environment);
} catch (...) {
  return nullptr;
}

void releaseTimeline(StowpadWidgetTimeline* timeline) noexcept { delete timeline; }

size_t entryCount(const StowpadWidgetTimeline* timeline) noexcept {
  return timeline == nullptr ? 0 : timeline->timeline.entries.size();
}

double entryDate(const StowpadWidgetTimeline* timeline, size_t index) noexcept {
  if (timeline == nullptr || index >= timeline->timeline.entries.size()) return std::nan("");
  return timeline->timeline.entries[index].date.seconds;
}

double reloadDate(const StowpadWidgetTimeline* timeline) noexcept {
  return timeline == nullptr ? std::nan("") : timeline->timeline.reloadAfter.seconds;
}

char* viewJsonOf(const StowpadWidgetTimeline* timeline, size_t index, const StowpadWidgetContext* context,
                 const StowpadWidgetViewOptions* options) noexcept try {
  if (timeline == nullptr || index >= timeline->timeline.entries.size()) return nullptr;
  return copyString(viewJson(buildWidgetView(timeline->timeline.entries[index],
                                             viewEnvironment(timeline, context, options))));
} catch (...) {
  return nullptr;
}

int renderPng(const StowpadWidgetTimeline* timeline, size_t index, const StowpadWidgetContext* context,
              const StowpadWidgetViewOptions* options, const char* path, char** error) noexcept try {
  if (timeline == nullptr || index >= timeline->timeline.entries.size() || path == nullptr) {
    setError(error, "no such timeline entry");
    return -1;
  }
  const WidgetView view =
      buildWidgetView(timeline->timeline.entries[index], viewEnvironment(timeline, context, options));
  ViewPainter painter;
  SurfaceHandle surface = painter.paint(view, scaleOf(options));
  if (!surface) {
    setError(error, "cannot make a bitmap of the widget's size");
    return -1;
  }
  std::string message;
  if (!writePng(surface.get(), path, message)) {
    setError(error, message);
    return -1;
  }
  return 0;
} catch (const std::exception& failure) {
  setError(error, failure.what());
  return -1;
} catch (...) {
  setError(error, "unknown failure");
  return -1;
}

int renderArrival(const StowpadWidgetTimeline* timeline, const StowpadWidgetContext* context,
                  const StowpadWidgetViewOptions* options, const char* directory, char** summary,
                  char** error) noexcept try {
  if (timeline == nullptr || directory == nullptr) {
    setError(error, "no timeline");
    return -1;
  }
  if (timeline->timeline.entries.size() < 2) return 0;
  const ViewEnvironment environment = viewEnvironment(timeline, context, options);
  const WidgetView before = buildWidgetView(timeline->timeline.entries[0], environment);
  const WidgetView after = buildWidgetView(timeline->timeline.entries[1], environment);
  if (!after.animation) return 0;

  const WidgetMotionReplay::FallTiming timing = *after.animation;
  constexpr double fps = 60;
  const int last = std::max(1, static_cast<int>(std::ceil(timing.duration * fps - 1e-9)));
  ViewPainter painter;
  JsonWriter out;
  out.beginObject();
  out.plainKey("fps");
  out.integer(60);
  out.plainKey("duration");
  out.number(timing.duration);
  out.plainKey("first");
  out.number(timing.first);
  out.plainKey("second");
  out.number(timing.second);
  out.plainKey("frames");
  out.beginArray();
  int written = 0;
  for (int i = 0; i <= last; ++i) {
    const double time = std::min(i / fps, timing.duration);
    const double t = timing.duration > 0 ? time / timing.duration : 1;
    const double progress = timingCurve(timing.first, timing.second, t);
    SurfaceHandle surface = painter.paint(after, scaleOf(options), changeMotion(before, after, progress));
    if (!surface) {
      setError(error, "cannot make a bitmap of the widget's size");
      return -1;
    }
    char name[32];
    std::snprintf(name, sizeof name, "arrival-%03d.png", i);
    std::string message;
    if (!writePng(surface.get(), std::string(directory) + "/" + name, message)) {
      setError(error, message);
      return -1;
    }
    ++written;
    out.beginObject();
    out.plainKey("file");
    out.string(name);
    out.plainKey("time");
    out.number(time);
    out.plainKey("progress");
    out.number(progress);
    out.endObject();
  }
  out.endArray();
  out.endObject();
  if (summary != nullptr) *summary = copyString(out.text());
  return written;
} catch (const std::exception& failure) {
  setError(error, failure.what());
  return -1;
} catch (...) {
  setError(error, "unknown failure");
  return -1;
}

char* widgetUrl() noexcept try {
  const std::optional<std::string> url = widgetURL(build::kAppScheme);
  return url ? copyString(*url) : nullptr;
} catch (...) {
  return nullptr;
}

void setLogSink(StowpadWidgetLogSink sink, int informationEnabled, void* user) noexcept {
  std::lock_guard lock(gSinkMutex);
  gUseCallback = sink != nullptr;
  gCallbackSink.sink = sink;
  gCallbackSink.user = user;
  gCallbackSink.enabled = informationEnabled != 0;
}

void freeString(char* text) noexcept { std::free(text); }

const StowpadWidgetRegistration kRegistration = {
    STOWPAD_WIDGET_ABI_VERSION,
    static_cast<uint32_t>(sizeof(StowpadWidgetRegistration)),
    WidgetSnapshot::kind.data(),
    build::kPreview ? "Stowpad Preview" : "Stowpad box",
    "A box of your materials. Add more boxes and choose a different display for each.",
    kFamilies,
    3,
    1,
    {BoxConfiguration::title.data(), kParameters, 4},
    placeholder,
    snapshot,
    timeline,
    releaseTimeline,
    entryCount,
    entryDate,
    reloadDate,
    viewJsonOf,
    renderPng,
    renderArrival,
    widgetUrl,
    setLogSink,
    freeString,
};

}  // namespace
}  // namespace stowpad::widget

extern "C" __attribute__((visibility("default"))) const StowpadWidgetRegistration* stowpad_widget_entry_v1(void) {
  return &stowpad::widget::kRegistration;
}
