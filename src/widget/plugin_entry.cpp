// The plug-in's C entry point: the widget registration (kind, names, families,
// margins, the configuration intent with its parameters) and the provider
// functions behind the C interface (the view functions are in plugin_views).
// No exception leaves this file.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>

#include "box_provider.hpp"
#include "plugin_views.hpp"
#include "stowpad/build_settings.hpp"
#include "stowpad/widget/stowpad_widget.h"

namespace stowpad::widget {
namespace {

// Runs at compile time and copies pointers only, so the result stays valid just as long as the
// texts behind `cases` do. The views' lengths are dropped: each view must cover a whole literal,
// since a view of part of one would read on to that literal's end.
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

// The last column is each parameter's default as text and has to agree with the member defaults of
// BoxConfiguration ("today", "all", "all", false). The flag has no enumeration, hence the null
// title, null cases and count 0. kRegistration repeats the number of rows as a literal 4, so a new
// row must be counted there too.
const StowpadWidgetParameter kParameters[] = {
    {"scope", "Scope", BoxWidgetScope::typeName.data(), BoxWidgetScope::typeTitle.data(), kScopeCases.data(),
     kScopeCases.size(), "today"},
    {"source", "Source", BoxWidgetSource::typeName.data(), BoxWidgetSource::typeTitle.data(), kSourceCases.data(),
     kSourceCases.size(), "all"},
    {"type", "Types", BoxWidgetType::typeName.data(), BoxWidgetType::typeTitle.data(), kTypeCases.data(),
     kTypeCases.size(), "all"},
    {"favoritesOnly", "Favorites only", "flag", nullptr, nullptr, 0, "false"},
};

// kRegistration passes this array with a literal 3 as its length; change both together.
const StowpadWidgetFamily kFamilies[] = {STOWPAD_WIDGET_FAMILY_SMALL, STOWPAD_WIDGET_FAMILY_MEDIUM,
                                         STOWPAD_WIDGET_FAMILY_LARGE};

// The host's log sink, when it gave one.
class CallbackSink final : public LogSink {
 public:
  // Must be set before information() runs, which calls it unchecked. environmentFor hands out this
  // object only while gUseCallback is true, and setLogSink makes that true only for a sink that is
  // not null.
  StowpadWidgetLogSink sink = nullptr;
  void* user = nullptr;
  bool enabled = false;
  bool informationEnabled() const noexcept override { return enabled; }
  void information(std::string_view line) noexcept override {
    // A string_view need not end in NUL, so the line is copied to give the C callback a terminated
    // string. The text lives only until the callback returns.
    const std::string text(line);
    sink(6 /* LOG_INFO */, text.c_str(), user);
  }
};

// Held while setLogSink replaces the callback's fields and the flag as one step, and while
// environmentFor reads the flag.
std::mutex gSinkMutex;
CallbackSink gCallbackSink;
bool gUseCallback = false;

// Built afresh for each provider call. A finite `now` from the host replaces the clock with one
// that keeps returning that moment, so every reading within the call agrees; a null context, NaN
// or infinity leaves the system clock in place.
ProviderEnvironment environmentFor(const StowpadWidgetContext* context) {
  ProviderEnvironment environment = ProviderEnvironment::system();
  if (context != nullptr && std::isfinite(context->now)) {
    const Timestamp now{context->now};
    environment.clock = [now] { return now; };
  }
  std::lock_guard lock(gSinkMutex);
  // Without a host callback the log chosen by ProviderEnvironment::system() stays.
  if (gUseCallback) environment.log = &gCallbackSink;
  return environment;
}

// A null context gets a fixed size of 364 × 170; a given one is passed on unchecked.
RenderedPile::Size sizeOf(const StowpadWidgetContext* context) {
  if (context == nullptr) return {364, 170};
  return {context->width, context->height};
}

BoxConfiguration configurationOf(const StowpadWidgetConfiguration* configuration) {
  if (configuration == nullptr) return BoxConfiguration{};
  return BoxConfiguration::fromRawValues(configuration->scope, configuration->source, configuration->type,
                                         configuration->favorites_only);
}

// The shared folder travels with the timeline because the view functions later get only the
// timeline and need the folder for their ViewEnvironment. The caller owns the result and gives it
// back through releaseTimeline.
StowpadWidgetTimeline* wrap(BoxTimeline timeline, const ProviderEnvironment& environment) {
  auto* out = new StowpadWidgetTimeline;
  out->timeline = std::move(timeline);
  out->sharedFolder = environment.sharedFolder;
  return out;
}

// The failure of a provider call as its message (for the *_reporting calls).
void reportFailure(char** error) noexcept {
  // Rethrows the exception being handled to find its type, so this may only be called from inside
  // a catch block; with no current exception, `throw;` ends the process.
  try {
    throw;
  } catch (const std::exception& failure) {
    plugin::setError(error, failure.what());
  } catch (...) {
    plugin::setError(error, "unknown failure");
  }
}

// The function try block also covers building the environment, so whatever is thrown there becomes
// null plus an error text instead of reaching the C caller.
StowpadWidgetTimeline* placeholderReporting(const StowpadWidgetContext* context, char** error) noexcept try {
  const ProviderEnvironment environment = environmentFor(context);
  BoxTimeline timeline;
  timeline.entries.push_back(BoxProvider::placeholder(environment.clock()));
  // NaN means that no reload time is set; reloadDate passes it on unchanged and gives the same
  // value for a null timeline.
  timeline.reloadAfter = Timestamp{std::nan("")};
  return wrap(std::move(timeline), environment);
} catch (...) {
  reportFailure(error);
  return nullptr;
}

StowpadWidgetTimeline* snapshotReporting(const StowpadWidgetConfiguration* configuration,
                                         const StowpadWidgetContext* context, char** error) noexcept try {
  const ProviderEnvironment environment = environmentFor(context);
  BoxTimeline timeline;
  timeline.entries.push_back(BoxProvider::snapshot(configurationOf(configuration), sizeOf(context), environment));
  timeline.reloadAfter = Timestamp{std::nan("")};
  return wrap(std::move(timeline), environment);
} catch (...) {
  reportFailure(error);
  return nullptr;
}

StowpadWidgetTimeline* timelineReporting(const StowpadWidgetConfiguration* configuration,
                                         const StowpadWidgetContext* context, char** error) noexcept try {
  const ProviderEnvironment environment = environmentFor(context);
  // Unlike the placeholder and the snapshot, this keeps the reload time and the one or two entries
  // that BoxProvider::timeline chose.
  return wrap(BoxProvider::timeline(configurationOf(configuration), sizeOf(context), environment), environment);
} catch (...) {
  reportFailure(error);
  return nullptr;
}

// The plain calls share the reporting ones' code; with a null `error` the message is dropped and a
// failure shows only as a null result.
StowpadWidgetTimeline* placeholder(const StowpadWidgetContext* context) noexcept {
  return placeholderReporting(context, nullptr);
}

StowpadWidgetTimeline* snapshot(const StowpadWidgetConfiguration* configuration,
                                const StowpadWidgetContext* context) noexcept {
  return snapshotReporting(configuration, context, nullptr);
}

StowpadWidgetTimeline* timeline(const StowpadWidgetConfiguration* configuration,
                                const StowpadWidgetContext* context) noexcept {
  return timelineReporting(configuration, context, nullptr);
}

void releaseTimeline(StowpadWidgetTimeline* timeline) noexcept { delete timeline; }

size_t entryCount(const StowpadWidgetTimeline* timeline) noexcept {
  return timeline == nullptr ? 0 : timeline->timeline.entries.size();
}

// NaN stands for a null timeline or an index past the end, as 0 could be a real date.
double entryDate(const StowpadWidgetTimeline* timeline, size_t index) noexcept {
  if (timeline == nullptr || index >= timeline->timeline.entries.size()) return std::nan("");
  return timeline->timeline.entries[index].date.seconds;
}

double reloadDate(const StowpadWidgetTimeline* timeline) noexcept {
  return timeline == nullptr ? std::nan("") : timeline->timeline.reloadAfter.seconds;
}

// Null means either that there is no URL or that making it failed. Otherwise the host owns the
// copy and returns it through freeString.
char* widgetUrl() noexcept try {
  const std::optional<std::string> url = widgetURL(build::kAppScheme);
  return url ? plugin::copyString(*url) : nullptr;
} catch (...) {
  return nullptr;
}

char* snapshotFile() noexcept try {
  const std::optional<std::string> folder = WidgetSnapshot::sharedDirectory();
  return folder ? plugin::copyString(*folder + "/" + std::string(WidgetSnapshot::fileName)) : nullptr;
} catch (...) {
  return nullptr;
}

// A null sink switches the callback off, and environments made afterwards log to the system's sink
// again. `user` is kept as given and handed back with each line, so it must stay valid while the
// sink is in use.
void setLogSink(StowpadWidgetLogSink sink, int informationEnabled, void* user) noexcept {
  std::lock_guard lock(gSinkMutex);
  gUseCallback = sink != nullptr;
  gCallbackSink.sink = sink;
  gCallbackSink.user = user;
  gCallbackSink.enabled = informationEnabled != 0;
}

// Matches the malloc in plugin::copyString; strings given to the host must come from there, not
// from `new`.
void freeString(char* text) noexcept { std::free(text); }

// Filled by position, so the order must follow the struct's declaration. Neighbours such as
// `snapshot` and `timeline` have the same signature, and swapping them would still compile.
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
    plugin::viewJsonOf,
    plugin::renderPng,
    plugin::renderArrival,
    widgetUrl,
    setLogSink,
    freeString,
    plugin::makeScene,
    plugin::releaseScene,
    plugin::sceneTransitionDuration,
    plugin::paintScene,
    snapshotFile,
    placeholderReporting,
    snapshotReporting,
    timelineReporting,
    plugin::makeSceneReporting,
};

}  // namespace
}  // namespace stowpad::widget

// C linkage keeps the symbol's name unmangled and default visibility exports it, so a host can
// look it up by name. The result points to static data: the host must not free it, and it is valid
// only while the plug-in is loaded.
extern "C" __attribute__((visibility("default"))) const StowpadWidgetRegistration* stowpad_widget_entry_v1(void) {
  return &stowpad::widget::kRegistration;
}
