/* The Stowpad widget plug-in interface: the one C entry point a widget host
 * looks up with dlsym, and the plain structures it returns. No C++ type crosses
 * this interface; strings the plug-in hands out are freed with free_string,
 * timelines with release_timeline.
 *
 * A host loads the plug-in (a shared library), looks up
 * STOWPAD_WIDGET_ENTRY_SYMBOL, calls it, and refuses the plug-in unless the
 * returned registration's abi_version equals STOWPAD_WIDGET_ABI_VERSION and its
 * struct_size is at least sizeof(StowpadWidgetRegistration).
 *
 * Thread safety: the registration is immutable. Timelines are plain values once
 * built; one timeline may be rendered from one thread at a time. set_log_sink
 * must not race with a timeline build.
 *
 * Times are seconds (with fraction) since 2001-01-01 00:00:00 UTC. Sizes are
 * points; PNGs are written at `scale` pixels per point.
 */
#ifndef STOWPAD_WIDGET_STOWPAD_WIDGET_H
#define STOWPAD_WIDGET_STOWPAD_WIDGET_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define STOWPAD_WIDGET_ABI_VERSION 1u
#define STOWPAD_WIDGET_ENTRY_SYMBOL "stowpad_widget_entry_v1"

typedef enum StowpadWidgetFamily {
  STOWPAD_WIDGET_FAMILY_SMALL = 0,
  STOWPAD_WIDGET_FAMILY_MEDIUM = 1,
  STOWPAD_WIDGET_FAMILY_LARGE = 2
} StowpadWidgetFamily;

typedef enum StowpadWidgetRenderingMode {
  STOWPAD_WIDGET_RENDERING_FULL_COLOR = 0,
  STOWPAD_WIDGET_RENDERING_ACCENTED = 1,
  STOWPAD_WIDGET_RENDERING_VIBRANT = 2
} StowpadWidgetRenderingMode;

/* One choice of an enumerated configuration parameter. */
typedef struct StowpadWidgetCase {
  const char* raw_value;
  const char* title;
} StowpadWidgetCase;

/* One parameter of the configuration intent. Flags have type_name "flag", no
 * type title and no cases; their default_value is "true" or "false". */
typedef struct StowpadWidgetParameter {
  const char* name;       /* "scope", "source", "type", "favoritesOnly" */
  const char* title;      /* shown by the editor */
  const char* type_name;  /* "BoxWidgetScope", ..., or "flag" */
  const char* type_title; /* NULL for flags */
  const StowpadWidgetCase* cases; /* in declaration order */
  size_t case_count;
  const char* default_value; /* a case's raw value, or "true"/"false" */
} StowpadWidgetParameter;

typedef struct StowpadWidgetIntent {
  const char* title;
  const StowpadWidgetParameter* parameters;
  size_t parameter_count;
} StowpadWidgetIntent;

/* One widget instance's configuration as raw values. A NULL text, a text that
 * names no case, or favorites_only < 0 means "not set": the default is used. */
typedef struct StowpadWidgetConfiguration {
  const char* scope;
  const char* source;
  const char* type;
  int favorites_only;
} StowpadWidgetConfiguration;

/* What the host tells the provider and the views about where they are shown. */
typedef struct StowpadWidgetContext {
  StowpadWidgetFamily family;
  double width;  /* display size in points */
  double height;
  double now;    /* the current time; NaN: the plug-in reads the clock */
} StowpadWidgetContext;

typedef struct StowpadWidgetViewOptions {
  StowpadWidgetRenderingMode rendering_mode;
  int reduce_motion;
  double scale; /* pixels per point of written PNGs; 2 on every host we know */
} StowpadWidgetViewOptions;

/* A timeline: entries with their dates and a reload date. Opaque. */
typedef struct StowpadWidgetTimeline StowpadWidgetTimeline;

/* One timeline entry made ready to be painted again and again, as a live
 * window does: its views, the change into it from the entry before (the arrival
 * transition), and the decoded pictures. Opaque; used by one thread at a time. */
typedef struct StowpadWidgetScene StowpadWidgetScene;

/* Receives the provider's log lines (syslog priorities). The default sink is
 * syslog(3). `information_enabled` says whether information lines are wanted;
 * when it is 0 they are not even built. */
typedef void (*StowpadWidgetLogSink)(int priority, const char* line, void* user);

typedef struct StowpadWidgetRegistration {
  uint32_t abi_version; /* STOWPAD_WIDGET_ABI_VERSION */
  uint32_t struct_size; /* sizeof(StowpadWidgetRegistration) of the plug-in */

  const char* kind;
  const char* display_name;
  const char* description;
  const StowpadWidgetFamily* families; /* supported, in order */
  size_t family_count;
  int content_margins_disabled;
  StowpadWidgetIntent configuration;

  /* The provider. Each returns a new timeline (never NULL unless out of memory;
   * the *_reporting calls below say why). */
  StowpadWidgetTimeline* (*placeholder)(const StowpadWidgetContext* context);
  StowpadWidgetTimeline* (*snapshot)(const StowpadWidgetConfiguration* configuration,
                                     const StowpadWidgetContext* context);
  StowpadWidgetTimeline* (*timeline)(const StowpadWidgetConfiguration* configuration,
                                     const StowpadWidgetContext* context);
  void (*release_timeline)(StowpadWidgetTimeline* timeline);

  size_t (*entry_count)(const StowpadWidgetTimeline* timeline);
  double (*entry_date)(const StowpadWidgetTimeline* timeline, size_t index);
  /* The date after which the host asks again; NaN when the timeline has none. */
  double (*reload_date)(const StowpadWidgetTimeline* timeline);

  /* The views. view_json: the entry's view tree as JSON (free with
   * free_string). render_png: paints the entry into a PNG file; 0 on success,
   * else -1 with *error set to a message (free with free_string). */
  char* (*view_json)(const StowpadWidgetTimeline* timeline, size_t index, const StowpadWidgetContext* context,
                     const StowpadWidgetViewOptions* options);
  int (*render_png)(const StowpadWidgetTimeline* timeline, size_t index, const StowpadWidgetContext* context,
                    const StowpadWidgetViewOptions* options, const char* path, char** error);
  /* The change from the first entry to the second as PNG frames at 60 frames
   * per second, "arrival-NNN.png" in `directory`. Returns the number of frames
   * written (0 when the change is not animated: one entry, reduce motion, no
   * timing), or -1 with *error set. *summary_json (may be NULL) receives the
   * frames' times and progress. */
  int (*render_arrival)(const StowpadWidgetTimeline* timeline, const StowpadWidgetContext* context,
                        const StowpadWidgetViewOptions* options, const char* directory, char** summary_json,
                        char** error);

  /* The URL a tap opens (scheme + "://open"); NULL when it is not a valid URL. */
  char* (*widget_url)(void);
  void (*set_log_sink)(StowpadWidgetLogSink sink, int information_enabled, void* user);
  void (*free_string)(char* text);

  /* Live painting. make_scene: the scene of entry `index`, holding the change
   * from entry index - 1 when the views animate it (not under reduce motion).
   * It keeps what it needs, so the timeline may be released first. NULL when
   * there is no such entry or it cannot be built. Free with release_scene. */
  StowpadWidgetScene* (*make_scene)(const StowpadWidgetTimeline* timeline, size_t index,
                                    const StowpadWidgetContext* context, const StowpadWidgetViewOptions* options);
  void (*release_scene)(StowpadWidgetScene* scene);
  /* Seconds the change into the scene lasts; 0 when it is not animated. */
  double (*scene_transition_duration)(const StowpadWidgetScene* scene);
  /* Paints the scene `seconds` into its change (at or after its duration, or
   * for a non-finite time: the settled entry) at the scene's scale into
   * `pixels`: premultiplied ARGB32 in native-endian 32-bit words, `width` ×
   * `height` pixels, `stride` bytes per row (a multiple of 4, at least 4 ×
   * width). The pixels are cleared first; what lies beyond the widget stays
   * transparent. 0 on success, else -1 with *error set (the pixels then hold a
   * partial picture). */
  int (*paint_scene)(StowpadWidgetScene* scene, double seconds, unsigned char* pixels, int width, int height,
                     int stride, char** error);
  /* The file whose changes call for a new timeline (the snapshot in the shared
   * folder; it need not exist), free with free_string; NULL when there is no
   * shared folder. */
  char* (*snapshot_file)(void);

  /* The provider's calls and make_scene, reporting why they failed as the views do:
   * each does what the call of its name above does, but returns NULL only with
   * *error set to a message (free with free_string), unless `error` is NULL. */
  StowpadWidgetTimeline* (*placeholder_reporting)(const StowpadWidgetContext* context, char** error);
  StowpadWidgetTimeline* (*snapshot_reporting)(const StowpadWidgetConfiguration* configuration,
                                               const StowpadWidgetContext* context, char** error);
  StowpadWidgetTimeline* (*timeline_reporting)(const StowpadWidgetConfiguration* configuration,
                                               const StowpadWidgetContext* context, char** error);
  StowpadWidgetScene* (*make_scene_reporting)(const StowpadWidgetTimeline* timeline, size_t index,
                                              const StowpadWidgetContext* context,
                                              const StowpadWidgetViewOptions* options, char** error);
} StowpadWidgetRegistration;

typedef const StowpadWidgetRegistration* (*StowpadWidgetEntryV1)(void);

/* The plug-in's entry point. */
const StowpadWidgetRegistration* stowpad_widget_entry_v1(void);

#ifdef __cplusplus
}
#endif

#endif /* STOWPAD_WIDGET_STOWPAD_WIDGET_H */
