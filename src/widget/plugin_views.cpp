/*
 * Turns a finished timeline into what the host can show: JSON, a PNG, a numbered series of arrival
 * frames, or a scene painted into the host's own pixels. Each path checks its handles, derives a
 * ViewEnvironment and a scale from the C structs, and then builds a view or a WidgetScene. A scene
 * is made once, painted at chosen times and then released. Exceptions stop at each function's
 * catch blocks, and returned strings and error texts are malloc'ed copies that the host must free.
 */
#include "plugin_views.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "stowpad/build_settings.hpp"
#include "stowpad/platform/json_writer.hpp"
#include "view_json.hpp"
#include "view_painter.hpp"

namespace stowpad::widget::plugin {

char* copyString(std::string_view text) noexcept {
  char* out = static_cast<char*>(std::malloc(text.size() + 1));
  if (out == nullptr) return nullptr;
  std::memcpy(out, text.data(), text.size());
  out[text.size()] = '\0';
  return out;
}

// Overwrites `*error` without freeing what it held, so each call should set it at most once. When
// the copy cannot be allocated, `*error` becomes null although the call failed.
void setError(char** error, std::string_view message) noexcept {
  if (error != nullptr) *error = copyString(message);
}

// Dereferences `timeline`, so callers check it for null first. A null context or null options
// leave the corresponding ViewEnvironment defaults.
ViewEnvironment viewEnvironment(const StowpadWidgetTimeline* timeline, const StowpadWidgetContext* context,
                                const StowpadWidgetViewOptions* options) {
  ViewEnvironment environment;
  if (context != nullptr) {
    // The value comes from C and may be no enumerator at all; clamping picks the nearest end, so 7
    // becomes 2 and -1 becomes 0.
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

// NaN fails `> 0` and infinity fails isfinite, so both give 2, as do zero and negative scales.
double scaleOf(const StowpadWidgetViewOptions* options) noexcept {
  return options != nullptr && options->scale > 0 && std::isfinite(options->scale) ? options->scale : 2;
}

// Has no error channel: a bad index, an exception and a failed allocation all give null.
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

// Renders the change from entry 0 to entry 1 and returns the number of PNGs written. 0 means there
// is nothing to animate, and `summary` is then left untouched. On failure it returns -1, and
// frames already written stay in the directory.
int renderArrival(const StowpadWidgetTimeline* timeline, const StowpadWidgetContext* context,
                  const StowpadWidgetViewOptions* options, const char* directory, char** summary,
                  char** error) noexcept try {
  if (timeline == nullptr || directory == nullptr) {
    setError(error, "no timeline");
    return -1;
  }
  if (timeline->timeline.entries.size() < 2) return 0;
  WidgetScene scene(&timeline->timeline.entries[0], timeline->timeline.entries[1],
                    viewEnvironment(timeline, context, options));
  // Must come before the dereference of `animation` below, which counts on a positive duration
  // coming with an animation.
  if (scene.transitionDuration() <= 0) return 0;

  const WidgetMotionReplay::FallTiming timing = *scene.view().animation;
  constexpr double fps = 60;
  // Index of the last frame, rounded up so that the end is covered: 0.5 s gives 30, hence 31
  // files, and 0.51 s gives 30.6 and so 31. The 1e-9 keeps a product a hair above a whole number
  // from adding a frame, and the minimum of 1 ensures both a start and an end frame.
  const int last = std::max(1, static_cast<int>(std::ceil(timing.duration * fps - 1e-9)));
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
    // The last step can overshoot: with 0.51 s, frame 31 would fall at 0.517 s and is held at
    // 0.51, the exact end.
    const double time = std::min(i / fps, timing.duration);
    SurfaceHandle surface = scene.paint(time, scaleOf(options));
    if (!surface) {
      setError(error, "cannot make a bitmap of the widget's size");
      return -1;
    }
    char name[32];
    // Zero padding to three digits keeps the files in time order when sorted by name, up to frame
    // 999.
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
    out.number(scene.progress(time));
    out.endObject();
  }
  out.endArray();
  out.endObject();
  // Set only once every frame is on disk, so a summary never lists a missing file. The caller owns
  // the string.
  if (summary != nullptr) *summary = copyString(out.text());
  return written;
} catch (const std::exception& failure) {
  setError(error, failure.what());
  return -1;
} catch (...) {
  setError(error, "unknown failure");
  return -1;
}

StowpadWidgetScene* makeScene(const StowpadWidgetTimeline* timeline, size_t index, const StowpadWidgetContext* context,
                              const StowpadWidgetViewOptions* options) noexcept {
  return makeSceneReporting(timeline, index, context, options, nullptr);
}

StowpadWidgetScene* makeSceneReporting(const StowpadWidgetTimeline* timeline, size_t index,
                                       const StowpadWidgetContext* context, const StowpadWidgetViewOptions* options,
                                       char** error) noexcept try {
  if (timeline == nullptr || index >= timeline->timeline.entries.size()) {
    setError(error, "no timeline or no such entry");
    return nullptr;
  }
  // The entry before is what the scene changes from; entry 0 has none, so null is passed.
  const BoxEntry* previous = index > 0 ? &timeline->timeline.entries[index - 1] : nullptr;
  // The scale is fixed here, and paintScene takes no other. The caller owns the scene and ends it
  // with releaseScene.
  return new StowpadWidgetScene{
      WidgetScene(previous, timeline->timeline.entries[index], viewEnvironment(timeline, context, options)),
      scaleOf(options)};
} catch (const std::exception& failure) {
  setError(error, failure.what());
  return nullptr;
} catch (...) {
  setError(error, "unknown failure");
  return nullptr;
}

void releaseScene(StowpadWidgetScene* scene) noexcept { delete scene; }

double sceneTransitionDuration(const StowpadWidgetScene* scene) noexcept {
  return scene == nullptr ? 0 : scene->scene.transitionDuration();
}

int paintScene(StowpadWidgetScene* scene, double seconds, unsigned char* pixels, int width, int height, int stride,
               char** error) noexcept try {
  if (scene == nullptr || pixels == nullptr) {
    setError(error, "no scene or no pixels");
    return -1;
  }
  // The side limits are tested first because cairo answers -1 for a width that is too large, which
  // any stride would pass. A width of 100 needs a stride of at least 400; 402 is long enough but
  // is refused as no multiple of 4.
  if (width < 1 || height < 1 || width > RenderedPile::largestBitmapSide || height > RenderedPile::largestBitmapSide ||
      stride < cairo_format_stride_for_width(CAIRO_FORMAT_ARGB32, width) || stride % 4 != 0) {
    setError(error, "the pixels' size or row length is not one of a 32-bit image");
    return -1;
  }
  // The surface borrows the host's pixels: destroying the handle frees the surface but not the
  // buffer, which must stay valid throughout the call.
  SurfaceHandle target(cairo_image_surface_create_for_data(pixels, CAIRO_FORMAT_ARGB32, width, height, stride));
  // cairo reports a failed creation through an error surface, not a null pointer, so the status
  // has to be asked.
  if (cairo_surface_status(target.get()) != CAIRO_STATUS_SUCCESS) {
    setError(error, "cannot paint into the pixels");
    return -1;
  }
  if (!scene->scene.paint(target.get(), seconds, scene->scale)) {
    setError(error, "cannot paint the widget");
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

}  // namespace stowpad::widget::plugin
