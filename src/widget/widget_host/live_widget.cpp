/*
 * Keeps one plug-in timeline on screen from a GLib main loop. reload() fetches a timeline, copies
 * its dates into schedule_ and goes on through showEntry(), prepareNextScene() and schedule();
 * onTimer() later takes the same steps for the next entry or calls reload() again. showEntry()
 * either paints the finished picture once or lets the window's ticks call onFrame() until the
 * transition is over, and both ways end in paint(). Scenes need the window's scale and back
 * buffer, so openWindow() must come before the first reload().
 */
#include "live_widget.hpp"

#include <glib-unix.h>

#include <chrono>
#include <cmath>
#include <csignal>
#include <vector>

#include "stowpad/platform/error.hpp"
#include "stowpad/platform/file_system.hpp"
#include "stowpad/platform/timestamp.hpp"

namespace stowpad::host {
namespace {

// How long to wait before asking again for a timeline the plug-in could not build.
constexpr double kRetrySeconds = 60;

// Wall-clock seconds on the same scale as the timeline's dates, so the two can be compared
// directly.
double now() { return Timestamp::now().seconds; }

}  // namespace

// The registration is kept by reference and by pointer in the release objects, so it must outlive
// this object. trace_ reads options_ and not the parameter, which has been moved from by then;
// this relies on options_ being declared before trace_.
LiveWidget::LiveWidget(const StowpadWidgetRegistration& registration, ShowOptions options)
    : registration_(registration),
      options_(std::move(options)),
      trace_(options_.trace),
      timeline_(nullptr, TimelineRelease{&registration}),
      scene_(nullptr, SceneRelease{&registration}),
      nextScene_(nullptr, SceneRelease{&registration}) {
  ownConfiguration_ = !options_.configurationFile;
  configurationPath_ = options_.configurationFile ? fs::absolutePath(*options_.configurationFile)
                                                  : configurationPath(options_.instance);
  statePath_ = statePath(options_.instance);
  state_ = readInstanceState(statePath_);
  // The family given in the options wins over the remembered one, and medium is used when neither
  // is set.
  family_ = options_.family.value_or(state_.family.value_or(STOWPAD_WIDGET_FAMILY_MEDIUM));
  readConfiguration();
}

LiveWidget::~LiveWidget() {
  // These sources call back with a raw pointer to this object, so they are removed before its
  // members go. An id of 0 means that no source is set.
  for (guint source : {timer_, settleTimer_, rememberTimer_, watchSource_}) {
    if (source != 0) g_source_remove(source);
  }
  dialog_.reset();
  if (menu_ != nullptr) gtk_widget_destroy(menu_);
  nextScene_.reset();
  scene_.reset();
  timeline_.reset();
  window_.reset();
  // The loop is still null when run() was not called or returned early for a removed instance.
  if (loop_ != nullptr) g_main_loop_unref(loop_);
}

int LiveWidget::run() {
  // An autostart respects the earlier removal and ends before a window exists. A start by other
  // means clears the mark and saves it, so that the next autostart shows the widget again.
  if (state_.removed) {
    if (options_.autostart) return 0;
    state_.removed = false;
    remember();
  }
  // The motion setting comes first because the scenes made by reload() depend on it through
  // viewOptions().
  followDesktopMotionSetting();
  openWindow();
  reload("start");
  watchFiles();

  loop_ = g_main_loop_new(nullptr, FALSE);
  // GLib runs these handlers from the main loop and not inside the signal itself, so onSignal may
  // do ordinary work.
  const guint interrupt = g_unix_signal_add(SIGINT, onSignal, this);
  const guint terminate = g_unix_signal_add(SIGTERM, onSignal, this);
  g_main_loop_run(loop_);
  g_source_remove(interrupt);
  g_source_remove(terminate);
  // The settings object belongs to GTK and lives on; a handler left connected would call reload()
  // on a destroyed widget.
  g_signal_handlers_disconnect_by_data(gtk_settings_get_default(), this);
  // A position save still waiting for its delay would be lost when the loop ends, so it is done
  // now.
  if (rememberTimer_ != 0) {
    g_source_remove(rememberTimer_);
    rememberTimer_ = 0;
    remember();
  }
  return status_;
}

void LiveWidget::followDesktopMotionSetting() {
  GtkSettings* settings = gtk_settings_get_default();
  gboolean animations = TRUE;
  g_object_get(settings, "gtk-enable-animations", &animations, nullptr);
  // GTK's setting says whether animations are on, so its value is inverted here and in the
  // handler.
  desktopReducesMotion_ = !animations;
  // The unary plus turns the lambda into a plain function pointer that G_CALLBACK can cast, and
  // the swapped connection passes `this` as the first argument. The handler reloads because the
  // motion option is given to a scene when it is made.
  g_signal_connect_swapped(settings, "notify::gtk-enable-animations", G_CALLBACK(+[](LiveWidget* self) {
                             gboolean on = TRUE;
                             g_object_get(gtk_settings_get_default(), "gtk-enable-animations", &on, nullptr);
                             self->desktopReducesMotion_ = !on;
                             self->reload("reduce-motion");
                           }),
                           this);
}

void LiveWidget::openWindow() {
  std::optional<WindowPosition> position;
  // A position needs both coordinates; with just one remembered, the window is created without a
  // position.
  if (state_.x && state_.y) position = WindowPosition{*state_.x, *state_.y};
  WidgetWindow::Handlers handlers;
  handlers.click = [this] { click(); };
  handlers.contextMenu = [this](const GdkEvent* trigger) { openMenu(trigger); };
  handlers.moved = [this](WindowPosition place) { moved(place); };
  // The scale is part of the view options, so a new scale needs new scenes.
  handlers.scaleChanged = [this] { reload("scale"); };
  if (trace_.enabled()) {
    handlers.presented = [this] {
      trace_.event("presented", [&](JsonWriter& out) {
        out.plainKey("entry");
        out.integer(static_cast<std::int64_t>(shownEntry_));
      });
    };
  }
  window_ = std::make_unique<WidgetWindow>(familySize(family_), position, registration_.display_name, handlers);
  window_->show();
  // Read back after showing, so the trace holds the place the window reports and not the one that
  // was asked for.
  const WindowPosition place = window_->position();
  trace_.event("window", [&](JsonWriter& out) {
    out.plainKey("id");
    out.unsignedInteger(window_->nativeId());
    out.plainKey("x");
    out.integer(place.x);
    out.plainKey("y");
    out.integer(place.y);
    out.plainKey("width");
    out.number(familySize(family_).width);
    out.plainKey("height");
    out.number(familySize(family_).height);
    out.plainKey("scale");
    out.integer(window_->scale());
    out.plainKey("configuration");
    out.string(configurationPath_);
    out.plainKey("rssKilobytes");
    out.integer(residentKilobytes());
  });
}

StowpadWidgetContext LiveWidget::context() const {
  const FamilySize size = familySize(family_);
  // NaN means that no time is fixed, as in render() when the request has no `now`.
  return {family_, size.width, size.height, std::nan("")};
}

StowpadWidgetViewOptions LiveWidget::viewOptions() const {
  // Motion is reduced when either the option or the desktop asks for it. The scale is read from
  // window_, which must exist.
  return {options_.renderingMode, options_.reduceMotion || desktopReducesMotion_ ? 1 : 0,
          static_cast<double>(window_->scale())};
}

void LiveWidget::reload(std::string_view reason) {
  const InstanceConfiguration& c = configuration_;
  // The texts are borrowed from configuration_ for this call; -1 marks an unset flag, apart from 0
  // for false.
  const StowpadWidgetConfiguration configuration{c.scope ? c.scope->c_str() : nullptr,
                                                 c.source ? c.source->c_str() : nullptr,
                                                 c.type ? c.type->c_str() : nullptr,
                                                 c.favoritesOnly ? (*c.favoritesOnly ? 1 : 0) : -1};
  const StowpadWidgetContext where = context();
  char* failure = nullptr;
  std::unique_ptr<StowpadWidgetTimeline, TimelineRelease> timeline(
      registration_.timeline_reporting(&configuration, &where, &failure), TimelineRelease{&registration_});
  if (!timeline) {
    // Out of memory in the plug-in: keep what is shown and ask again in a minute.
    std::fprintf(stderr, "stowpad-widget-host: the widget returned no timeline%s\n",
                 failureReason(registration_, failure).c_str());
    // The date goes into schedule_ as well as into the timer, because onTimer() asks schedule_
    // whether a reload is due. A failure at 1000 is tried again at 1060.
    schedule_.reloadDate = now() + kRetrySeconds;
    schedule(schedule_.reloadDate);
    return;
  }
  timeline_ = std::move(timeline);
  schedule_.entryDates.clear();
  for (size_t i = 0; i < registration_.entry_count(timeline_.get()); ++i) {
    schedule_.entryDates.push_back(registration_.entry_date(timeline_.get(), i));
  }
  schedule_.reloadDate = registration_.reload_date(timeline_.get());
  trace_.event("timeline", [&](JsonWriter& out) {
    out.plainKey("reason");
    out.string(reason);
    out.plainKey("entries");
    out.beginArray();
    for (double date : schedule_.entryDates) out.number(date);
    out.endArray();
    out.plainKey("reload");
    if (std::isfinite(schedule_.reloadDate)) out.number(schedule_.reloadDate);
    else out.null();
  });
  // The prepared scene comes from the replaced timeline. If it stayed, showEntry() would use it
  // whenever its index happened to match.
  nextScene_.reset();
  const ShowSchedule::Step step = schedule_.at(now());
  // The entry of a new timeline appears finished at once; transitions are left to onTimer().
  showEntry(step.entry, false);
  prepareNextScene();
  schedule(step.nextChange);
}

// Needs timeline_ and window_ to be set. The result may be null, which both callers check.
std::unique_ptr<StowpadWidgetScene, LiveWidget::SceneRelease> LiveWidget::makeScene(std::size_t index) {
  const StowpadWidgetContext where = context();
  const StowpadWidgetViewOptions options = viewOptions();
  return {registration_.make_scene(timeline_.get(), index, &where, &options), SceneRelease{&registration_}};
}

// The next entry's scene is made and painted once off screen while the widget
// waits for its date, so that its pictures are decoded and its layers resampled
// before the first frame of its arrival.
void LiveWidget::prepareNextScene() {
  nextScene_.reset();
  const std::size_t next = shownEntry_ + 1;
  // The last entry has no successor: with three entries and entry 2 shown, next is 3 and nothing
  // is prepared.
  if (!timeline_ || next >= registration_.entry_count(timeline_.get())) return;
  nextScene_ = makeScene(next);
  if (!nextScene_) return;
  nextIndex_ = next;
  cairo_surface_t* buffer = window_->backBuffer();
  // The back buffer only lends its dimensions; painting into scratch memory leaves the shown
  // picture alone. A stride of 1456 and a height of 170 take 247520 bytes.
  std::vector<unsigned char> scratch(static_cast<std::size_t>(cairo_image_surface_get_stride(buffer)) *
                                     static_cast<std::size_t>(cairo_image_surface_get_height(buffer)));
  char* error = nullptr;
  // INFINITY asks for the state after the transition, as the last frame in onFrame() does. A
  // failure here is not reported and the scene is kept, so showEntry() can still use it.
  if (registration_.paint_scene(nextScene_.get(), INFINITY, scratch.data(), cairo_image_surface_get_width(buffer),
                                cairo_image_surface_get_height(buffer), cairo_image_surface_get_stride(buffer),
                                &error) != 0) {
    registration_.free_string(error);
  }
}

void LiveWidget::showEntry(std::size_t index, bool arriving) {
  std::unique_ptr<StowpadWidgetScene, SceneRelease> scene(nullptr, SceneRelease{&registration_});
  // Moving the prepared scene out empties nextScene_, so it is used once.
  if (nextScene_ && nextIndex_ == index) scene = std::move(nextScene_);
  else scene = makeScene(index);
  // Returning here leaves scene_ and shownEntry_ as they were, so the earlier entry stays on
  // screen.
  if (!scene) {
    std::fprintf(stderr, "stowpad-widget-host: the widget cannot show entry %zu\n", index);
    return;
  }
  scene_ = std::move(scene);
  shownEntry_ = index;
  // The plug-in is asked for a duration only on an arrival; a duration of 0 takes the same direct
  // path as no arrival.
  transitionDuration_ = arriving ? registration_.scene_transition_duration(scene_.get()) : 0;
  transitionStart_.reset();
  transitionFrames_ = 0;
  trace_.event("entry", [&](JsonWriter& out) {
    out.plainKey("index");
    out.integer(static_cast<std::int64_t>(index));
    out.plainKey("date");
    out.number(index < schedule_.entryDates.size() ? schedule_.entryDates[index] : std::nan(""));
    out.plainKey("transition");
    out.number(transitionDuration_);
  });
  if (transitionDuration_ > 0) {
    window_->startTicks([this](std::int64_t frame) { return onFrame(frame); });
  } else {
    // Ticks of an earlier transition may still be running and would go on painting over the
    // finished picture.
    window_->stopTicks();
    paint(INFINITY);
  }
}

bool LiveWidget::onFrame(std::int64_t frameMicroseconds) {
  // The first frame defines time zero, so a delay before it does not cut the transition short.
  // Frames at 5000000 and 5250000 microseconds give 0 and 0.25 seconds.
  if (!transitionStart_) transitionStart_ = frameMicroseconds;
  const double seconds = static_cast<double>(frameMicroseconds - *transitionStart_) / 1e6;
  const bool done = seconds >= transitionDuration_;
  const auto started = std::chrono::steady_clock::now();
  // The last frame is painted with INFINITY, so the transition ends on the finished picture
  // however late that frame comes.
  paint(done ? INFINITY : seconds);
  const double milliseconds = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started).count();
  ++transitionFrames_;
  trace_.event("frame", [&](JsonWriter& out) {
    out.plainKey("entry");
    out.integer(static_cast<std::int64_t>(shownEntry_));
    out.plainKey("seconds");
    // A late last frame is recorded with the transition's duration and not with its overshoot.
    out.number(done ? transitionDuration_ : seconds);
    out.plainKey("paintMilliseconds");
    out.number(milliseconds);
  });
  // Returning true keeps the ticks coming; false after the last frame ends them.
  if (!done) return true;
  trace_.event("settled", [&](JsonWriter& out) {
    out.plainKey("entry");
    out.integer(static_cast<std::int64_t>(shownEntry_));
    out.plainKey("frames");
    out.integer(transitionFrames_);
  });
  transitionStart_.reset();
  return false;
}

void LiveWidget::paint(double seconds) {
  if (!scene_) return;
  cairo_surface_t* buffer = window_->backBuffer();
  // Cairo requires a flush before the pixels of a surface are accessed directly.
  cairo_surface_flush(buffer);
  char* error = nullptr;
  if (registration_.paint_scene(scene_.get(), seconds, cairo_image_surface_get_data(buffer),
                                cairo_image_surface_get_width(buffer), cairo_image_surface_get_height(buffer),
                                cairo_image_surface_get_stride(buffer), &error) != 0) {
    std::fprintf(stderr, "stowpad-widget-host: %s\n", error != nullptr ? error : "cannot paint the widget");
    registration_.free_string(error);
  }
  window_->present();
}

void LiveWidget::schedule(std::optional<double> when) {
  // At most one timer is pending, so a new date replaces the old one. No date leaves the widget
  // without a timer.
  if (timer_ != 0) g_source_remove(timer_);
  timer_ = 0;
  if (!when) return;
  // GLib's timers run on the monotonic clock; the dates are on the wall clock,
  // so the timer handler checks the date again and sets a new timer when early.
  timer_ = g_timeout_add_full(G_PRIORITY_DEFAULT, millisecondsUntil(*when, now()), onTimer, this, nullptr);
}

gboolean LiveWidget::onTimer(gpointer data) {
  auto* self = static_cast<LiveWidget*>(data);
  // This source ends with the return below. Its id is cleared before reload() or schedule() stores
  // a new one; clearing it later would lose track of the new timer.
  self->timer_ = 0;
  const ShowSchedule::Step step = self->schedule_.at(now());
  if (step.reloadDue) {
    // reload() sets the next timer itself, also when it fails, so schedule() is not called again
    // here.
    self->reload("reload-date");
    return G_SOURCE_REMOVE;
  }
  if (step.entry != self->shownEntry_) {
    // Only a step to the directly following entry plays the arrival. When dates were missed, for
    // example during a suspend, going from entry 1 to entry 4 shows the finished picture at once.
    self->showEntry(step.entry, step.entry == self->shownEntry_ + 1);
    self->prepareNextScene();
  }
  self->schedule(step.nextChange);
  return G_SOURCE_REMOVE;
}

}  // namespace stowpad::host
