// The plug-in's view functions behind the C interface (view JSON, PNGs, the
// arrival frames, live scenes) and the helpers they share with the entry point.
// Every function here is noexcept: failures become NULL, -1 or an error text.
// Different timelines and scenes may be used from different threads; one scene
// is painted by one thread at a time. Private to the plug-in.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "box_provider.hpp"
#include "stowpad/widget/stowpad_widget.h"
#include "view_tree.hpp"
#include "widget_scene.hpp"

struct StowpadWidgetTimeline {
  stowpad::widget::BoxTimeline timeline;
  std::optional<std::string> sharedFolder;
};

struct StowpadWidgetScene {
  stowpad::widget::WidgetScene scene;
  double scale = 2;
};

namespace stowpad::widget::plugin {

// A malloc'ed copy for the host (freed with free_string); null when out of memory.
char* copyString(std::string_view text) noexcept;
void setError(char** error, std::string_view message) noexcept;

// What the views of a timeline see: the family and size of the context, the
// options' rendering mode and reduce motion, the shared folder, the scheme.
ViewEnvironment viewEnvironment(const StowpadWidgetTimeline* timeline, const StowpadWidgetContext* context,
                                const StowpadWidgetViewOptions* options);
// The options' scale, or 2 when it is missing, not positive or not finite.
double scaleOf(const StowpadWidgetViewOptions* options) noexcept;

char* viewJsonOf(const StowpadWidgetTimeline* timeline, size_t index, const StowpadWidgetContext* context,
                 const StowpadWidgetViewOptions* options) noexcept;
int renderPng(const StowpadWidgetTimeline* timeline, size_t index, const StowpadWidgetContext* context,
              const StowpadWidgetViewOptions* options, const char* path, char** error) noexcept;
int renderArrival(const StowpadWidgetTimeline* timeline, const StowpadWidgetContext* context,
                  const StowpadWidgetViewOptions* options, const char* directory, char** summary,
                  char** error) noexcept;

StowpadWidgetScene* makeScene(const StowpadWidgetTimeline* timeline, size_t index, const StowpadWidgetContext* context,
                              const StowpadWidgetViewOptions* options) noexcept;
StowpadWidgetScene* makeSceneReporting(const StowpadWidgetTimeline* timeline, size_t index,
                                       const StowpadWidgetContext* context, const StowpadWidgetViewOptions* options,
                                       char** error) noexcept;
void releaseScene(StowpadWidgetScene* scene) noexcept;
double sceneTransitionDuration(const StowpadWidgetScene* scene) noexcept;
int paintScene(StowpadWidgetScene* scene, double seconds, unsigned char* pixels, int width, int height, int stride,
               char** error) noexcept;

}  // namespace stowpad::widget::plugin
