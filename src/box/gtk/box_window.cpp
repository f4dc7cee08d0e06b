/*
 * Runs one box window: it reads the library into materials, shows them in the scene and paints
 * them, each on demand. A change of the library file passes through a short timer to reload, which
 * gives the scene its cards and calls wake. wake starts a frame-clock tick that advances the scene
 * until nothing moves and then removes itself, so a resting box costs no frames. Falls recorded on
 * the way are published as the widget's snapshot. GLib callbacks get a plain pointer to the
 * window, so the source ids kept in the members must be 0 or live, and the destructor removes
 * them.
 */
#include "box_window.hpp"

#include <cmath>
#include <cstdio>
#include <iostream>
#include <utility>

#include <glib-unix.h>

#include "native_window.hpp"
#include "stowpad/geometry/box_window_geometry.hpp"
#include "stowpad/geometry/image_card_sizing.hpp"
#include "stowpad/platform/error.hpp"
#include "stowpad/platform/file_system.hpp"
#include "thumbnail_loader.hpp"
#include "thumbnailer_plugin.h"

#include <vips/vips.h>

namespace stowpad::box {
namespace {

// Library changes arriving closer together than this are read once.
constexpr guint kLibraryDebounceMs = 25;

constexpr guint kMessageMs = 6000;

// The pixel size of a stored picture from its header (libvips opens lazily:
// no pixel is decoded here).
std::optional<Size> measurePicture(const std::string& path) {
  // Asked first, so libvips opens only files the thumbnail loader can take; the rest have no size.
  if (!widget::isLoadablePicture(path)) return std::nullopt;
  VipsImage* image = vips_image_new_from_file(path.c_str(), "access", VIPS_ACCESS_SEQUENTIAL, nullptr);
  if (image == nullptr) {
    // libvips appends failures to a buffer of its own; cleared so that messages do not pile up.
    vips_error_clear();
    return std::nullopt;
  }
  const Size size{static_cast<double>(vips_image_get_width(image)), static_cast<double>(vips_image_get_height(image))};
  g_object_unref(image);
  return size;
}

// Rounds instead of cutting off: 299.6 gives 300, where a plain cast gives 299.
int toPixels(double points) { return static_cast<int>(std::lround(points)); }

// The snapshot's thumbnails, made with the thumbnailer linked into the box
// (the box loads libvips anyway, so no plug-in is looked up).
SnapshotPublisher::Thumbnailer boxThumbnailer() {
  SnapshotPublisher::Thumbnailer thumbnailer;
  thumbnailer.write = [](const std::string& source, const std::string& target) -> std::optional<std::pair<int, int>> {
    int width = 0;
    int height = 0;
    // Zero means success; after any other result width and height are not used.
    if (stowpad_thumbnailer_write_v1(source.c_str(), target.c_str(), SnapshotPublisher::kThumbnailPixels, &width,
                                     &height) != 0) {
      return std::nullopt;
    }
    return std::pair{width, height};
  };
  return thumbnailer;
}

}  // namespace

// The same clock GDK's frame times use, in seconds, so times taken here and in onTick can be
// compared.
double monotonicSeconds() { return static_cast<double>(g_get_monotonic_time()) / 1e6; }

BoxWindow::BoxWindow(GtkApplication* application, BoxOptions options)
    : application_(application),
      options_(std::move(options)),
      library_(options_.libraryRoot, options_.now ? BoxLibrary::Clock([now = *options_.now] { return now; })
                                                  : BoxLibrary::Clock()),
      preferences_(BoxSettings::readPreferences()),
      placement_(BoxSettings::readPlacement(placementKey(), preferences_.boxSize)),
      publisher_(WidgetSnapshot::sharedDirectory(), boxThumbnailer()) {
  // A size from the options replaces the stored one. It has to be settled here, because the window
  // size, the content area and the scene's world all follow from it.
  if (options_.size) placement_.size = *options_.size;
  size_ = windowSize(placement_.size);
  const Rect content = contentRect(size_);
  scene_ = std::make_unique<BoxScene>(content.size, BoxScene::Options{options_.seed, preferences_.motionSensitivity,
                                                                     preferences_.reduceMotion});
  // Lets the scene tell the visible part of a cut-out picture from its clear part. nullopt means
  // there is no mask to ask: an unknown card, or one that is not a cut-out.
  scene_->setOpaqueTest([this](const Uuid& id, double fx, double fy) -> std::optional<bool> {
    const BoxMaterial* material = scene_->material(id);
    if (material == nullptr) return std::nullopt;
    const ImageAlphaMask* mask = painter_.cutOut(*material);
    if (mask == nullptr) return std::nullopt;
    // The picture fills the card inside its inset.
    const double inset = ImageCardSizing::imageInset / material->cardSize.width;
    // Divided by its own side, as the inset is a length and fx and fy are fractions: on a card 200
    // by 100, an inset of 5 is 0.025 across and 0.05 down.
    const double insetY = ImageCardSizing::imageInset / material->cardSize.height;
    // Maps the card's fraction to the picture's. With an inset of 0.05, 0.05 becomes 0, 0.5 stays
    // 0.5 and 0.95 becomes 1; points in the border fall outside 0 to 1.
    return mask->contains((fx - inset) / (1 - 2 * inset), (fy - insetY) / (1 - 2 * insetY));
  });

  painter_.setCulling(options_.paintEveryCard ? BoxPainter::Culling::none : BoxPainter::Culling::hiddenCards);
  window_ = gtk_application_window_new(application_);
  // Holds a reference of our own, so window_ stays a valid pointer after gtk_widget_destroy until
  // the destructor lets go of it.
  g_object_ref_sink(window_);
  GtkWindow* window = GTK_WINDOW(window_);
  gtk_window_set_title(window, "Stowpad box");  // a collection's name once read (updateTitle)
  gtk_window_set_decorated(window, FALSE);
  gtk_window_set_default_size(window, toPixels(size_.width), toPixels(size_.height));
  gtk_widget_set_app_paintable(window_, TRUE);
  // Kept above, on every workspace, out of the taskbar: set before the first
  // show so the hints hold with or without a window manager.
  gtk_window_set_keep_above(window, TRUE);
  gtk_window_stick(window);
  gtk_window_set_skip_taskbar_hint(window, TRUE);
  gtk_window_set_skip_pager_hint(window, TRUE);
  GdkScreen* screen = gtk_widget_get_screen(window_);
  // An RGBA visual lets the window be see-through. It must be chosen before the window is
  // realized, since its GDK window is created with it.
  if (gdk_screen_is_composited(screen)) {
    if (GdkVisual* visual = gdk_screen_get_rgba_visual(screen)) {
      gtk_widget_set_visual(window_, visual);
      composited_ = true;
    }
  }
  // Moved only when both coordinates are known; otherwise the window manager places it.
  if (placement_.x && placement_.y) gtk_window_move(window, *placement_.x, *placement_.y);
  gtk_widget_add_events(window_, GDK_BUTTON_PRESS_MASK | GDK_BUTTON_RELEASE_MASK | GDK_POINTER_MOTION_MASK |
                                     GDK_LEAVE_NOTIFY_MASK | GDK_STRUCTURE_MASK | GDK_KEY_PRESS_MASK);
  g_signal_connect(window_, "draw", G_CALLBACK(onDraw), this);
  g_signal_connect(window_, "button-press-event", G_CALLBACK(onButtonPress), this);
  g_signal_connect(window_, "button-release-event", G_CALLBACK(onButtonRelease), this);
  g_signal_connect(window_, "motion-notify-event", G_CALLBACK(onMotion), this);
  g_signal_connect(window_, "leave-notify-event", G_CALLBACK(onLeave), this);
  g_signal_connect(window_, "configure-event", G_CALLBACK(onConfigure), this);
  g_signal_connect(window_, "drag-data-get", G_CALLBACK(onDragDataGet), this);
  g_signal_connect(window_, "drag-end", G_CALLBACK(onDragEnd), this);
  if (isArchive()) {
    // Read-only: nothing comes in; Ctrl+C still copies a card.
    g_signal_connect(window_, "key-press-event", G_CALLBACK(onKeyPress), this);
  } else {
    setUpReceiving();
  }

  // The watch starts before the first read, so a change made while the library is being read still
  // raises an event.
  watch_ = std::make_unique<host::FileWatch>(std::vector<std::string>{library_.libraryFile()});
  watchSource_ = g_unix_fd_add(watch_->descriptor(), G_IO_IN, onLibraryEvent, this);
  // The cards already there appear at rest; later reloads let new ones fall.
  reload(BoxScene::Entry::settled);
}

// Cuts every way back into this object before its members go: archive windows, clipboard, timers,
// tick, signals, and the widget last.
BoxWindow::~BoxWindow() {
  for (const std::unique_ptr<BoxWindow>& archive : archives_) {
    // Must come before archives_.clear(): destroying an archive's window emits signals, and
    // handlers holding this object would run in the middle of its destruction.
    g_signal_handlers_disconnect_by_data(archive->window_, this);
  }
  archives_.clear();
  if (ownerChange_ != 0) g_signal_handler_disconnect(clipboard(), ownerChange_);
  setWatchScreenshots(false);
  for (guint source : {watchSource_, settleSource_, placementSource_, messageSource_, pictureSource_, collectSource_,
                        intakeSource_}) {
    if (source != 0) g_source_remove(source);
  }
  if (tickId_ != 0) gtk_widget_remove_tick_callback(window_, tickId_);
  // Disconnected before the destroy below, so that tearing down the widget calls no handler of
  // this object.
  g_signal_handlers_disconnect_by_data(window_, this);
  gtk_widget_destroy(window_);
  g_object_unref(window_);
}

// Writes one JSON object per line and flushes it, so a reader gets each event at once. Fields that
// are not an object are replaced by an empty one.
void BoxWindow::trace(const std::string& event, Json fields) {
  if (!options_.trace) return;
  if (!fields.isObject()) fields = Json::object();
  fields.set("event", event);
  fields.set("time", monotonicSeconds());
  std::cout << writeJson(fields, JsonKeyOrder::sorted) << std::endl;
}

// The first call shows the window and reports its measures; later calls only raise it.
void BoxWindow::present() {
  const bool shown = gtk_widget_get_visible(window_);
  gtk_window_present(GTK_WINDOW(window_));
  if (!shown) {
    updateShape();
    // Ticks asked for before the window had a frame clock start now.
    if (tickId_ != 0) gtk_widget_remove_tick_callback(window_, tickId_);
    tickId_ = 0;
    wake();
    Json fields = Json::object();
    if (const unsigned long id = x11WindowId(window_); id != 0) fields.set("id", static_cast<long long>(id));
    fields.set("width", size_.width);
    fields.set("height", size_.height);
    fields.set("cards", static_cast<long long>(scene_->world().cardCount()));
    fields.set("library", library_.root());
    if (isArchive()) fields.set("collection", options_.collection->string());
    trace("window", std::move(fields));
  } else {
    trace("raised", Json::object());
  }
}

// Brings the scene in line with the library and returns the ids of the cards that entered. When
// the library cannot be read the scene keeps what it shows, and the result is empty.
std::vector<Uuid> BoxWindow::reload(BoxScene::Entry entry) {
  try {
    library_.refresh();
  } catch (const Error& error) {
    showMessage(error.description());
    return {};
  }
  std::vector<BoxMaterial> materials;
  if (library_.library() && isArchive()) {
    materials = collectionMaterials(*library_.library(), *options_.collection, measurePicture);
    updateTitle();
    // Restored, or every member trashed: the collection is gone.
    if (materials.empty()) closeSoon();
  } else if (library_.library()) {
    materials = homeMaterials(*library_.library(), CaptureDisplayFilter(), measurePicture);
  }
  // Needs the list before it is moved into the scene below.
  painter_.keepOnly(materials);
  // Only a mark: the next draw starts the idle source that makes the missing thumbnails.
  picturesPending_ = true;
  const std::vector<Uuid> entering = scene_->show(std::move(materials), monotonicSeconds(), entry, library_.now());
  if (!entering.empty() && entry == BoxScene::Entry::falling) {
    Json ids = Json::array();
    for (const Uuid& id : entering) ids.push(id.string());
    Json fields = Json::object();
    fields.set("ids", std::move(ids));
    trace("arrival", std::move(fields));
  }
  wake();
  return entering;
}

gboolean BoxWindow::onLibraryEvent(gint, GIOCondition, gpointer data) {
  auto* self = static_cast<BoxWindow*>(data);
  // The changes are taken on every event, even with the timer running. The timer is not restarted:
  // changes at 0 and 20 ms share the read at 25 ms, and one at 30 ms starts a new wait, so steady
  // changes cannot put the read off for ever.
  if (self->watch_->takeChanges() && self->settleSource_ == 0) {
    self->settleSource_ = g_timeout_add(kLibraryDebounceMs, onLibrarySettled, self);
  }
  return G_SOURCE_CONTINUE;
}

gboolean BoxWindow::onLibrarySettled(gpointer data) {
  auto* self = static_cast<BoxWindow*>(data);
  // Zeroed at once, because returning G_SOURCE_REMOVE ends the source and the destructor must not
  // remove a dead id.
  self->settleSource_ = 0;
  // An intake under way reloads when it is done: its cards fall in together.
  if (!self->intakes_.empty()) return G_SOURCE_REMOVE;
  self->reload(BoxScene::Entry::falling);
  return G_SOURCE_REMOVE;
}

// Runs one edit of the library. The reload follows even after a failure, so the box shows what the
// library really holds.
void BoxWindow::change(const char* what, const std::function<void(BoxLibrary&)>& action) {
  try {
    action(library_);
    Json fields = Json::object();
    fields.set("action", what);
    trace("changed", std::move(fields));
  } catch (const Error& error) {
    showMessage(error.description());
  }
  // Cards that entered are published with their fall once it is recorded.
  if (reload(BoxScene::Entry::falling).empty()) publish({});
}

void BoxWindow::showMessage(const std::string& text) {
  message_ = text;
  Json fields = Json::object();
  fields.set("description", text);
  trace("message", std::move(fields));
  // A new message gets its full time: with one at 0 s and another at 4 s, the second stays until
  // 10 s.
  if (messageSource_ != 0) g_source_remove(messageSource_);
  messageSource_ = g_timeout_add(kMessageMs, onMessageExpired, this);
  gtk_widget_queue_draw(window_);
}

gboolean BoxWindow::onMessageExpired(gpointer data) {
  auto* self = static_cast<BoxWindow*>(data);
  self->messageSource_ = 0;
  self->message_.clear();
  gtk_widget_queue_draw(self->window_);
  return G_SOURCE_REMOVE;
}

// Makes one thumbnail per call and stays installed while there are more. Clearing picturesPending_
// at the end keeps onDraw from installing it again until the next reload.
gboolean BoxWindow::onPictureIdle(gpointer data) {
  auto* self = static_cast<BoxWindow*>(data);
  if (self->painter_.loadNextPicture(*self->scene_)) {
    gtk_widget_queue_draw(self->window_);
    return G_SOURCE_CONTINUE;
  }
  self->pictureSource_ = 0;
  self->picturesPending_ = false;
  return G_SOURCE_REMOVE;
}

// May be called any number of times: a tick already running is kept, so there is never a second
// one.
void BoxWindow::wake() {
  gtk_widget_queue_draw(window_);
  if (tickId_ == 0) tickId_ = gtk_widget_add_tick_callback(window_, onTick, this, nullptr);
}

gboolean BoxWindow::onTick(GtkWidget*, GdkFrameClock* clock, gpointer data) {
  auto* self = static_cast<BoxWindow*>(data);
  // The frame's own time, in microseconds, drives the movement; the time read next only measures
  // what the step costs.
  const double time = static_cast<double>(gdk_frame_clock_get_frame_time(clock)) / 1e6;
  const double started = monotonicSeconds();
  const bool moving = self->scene_->advance(time);
  self->stepSeconds_ = monotonicSeconds() - started;
  // Once false it stays false, and hoverTick is not called again until something sets the flag
  // anew.
  self->hoverPending_ = self->hoverPending_ && self->scene_->hoverTick(time);
  // Before the test for rest, so a fall completed on the last tick is still published.
  self->publishFalls();
  gtk_widget_queue_draw(self->window_);
  ++self->frames_;
  if (moving || self->hoverPending_) return G_SOURCE_CONTINUE;
  // Nothing moves any more: the scene is paused and the id cleared, so the next wake adds a fresh
  // tick.
  self->scene_->pause();
  self->tickId_ = 0;
  Json poses = Json::array();
  for (const CardPose& pose : self->scene_->world().poses()) {
    Json card = Json::object();
    card.set("id", pose.id.string());
    card.set("x", pose.centre.x);
    card.set("y", pose.centre.y);
    poses.push(std::move(card));
  }
  Json fields = Json::object();
  fields.set("cards", std::move(poses));
  fields.set("scale", self->scene_->world().scale());
  // Counted over the window's life here, not since the last rest.
  fields.set("frames", static_cast<long long>(self->frames_));
  self->trace("rest", std::move(fields));
  return G_SOURCE_REMOVE;
}

// Publishes only on ticks where the scene has a finished recording; the others return at once, so
// no snapshot is written per frame.
void BoxWindow::publishFalls() {
  std::vector<WidgetMotionReplay> falls = scene_->takeRecordedFalls();
  if (falls.empty()) return;
  for (const WidgetMotionReplay& fall : falls) {
    Json fields = Json::object();
    fields.set("frames", static_cast<long long>(fall.frames.size()));
    trace("recorded", std::move(fields));
  }
  publish(std::move(falls));
}

// An empty list still refreshes the snapshot's cards. A failure is shown in the window and leaves
// the box running, without a "published" event.
void BoxWindow::publish(std::vector<WidgetMotionReplay> falls) {
  // The widget shows the home box only.
  if (!publisher_.folder() || isArchive()) return;
  try {
    publisher_.publish(library_, *scene_, std::move(falls), library_.now());
  } catch (const Error& error) {
    showMessage("The widget's snapshot could not be written: " + error.description());
    return;
  }
  Json fields = Json::object();
  fields.set("snapshot", fs::join(*publisher_.folder(), std::string(WidgetSnapshot::fileName)));
  // The last arrival the publisher keeps, which may come from an earlier call when `falls` is
  // empty.
  if (!publisher_.keptArrivals().empty()) fields.set("replay", publisher_.keptArrivals().back().id.string());
  trace("published", std::move(fields));
}

gboolean BoxWindow::onDraw(GtkWidget*, cairo_t* context, gpointer data) {
  auto* self = static_cast<BoxWindow*>(data);
  const double started = monotonicSeconds();
  // The wobble is taken at the same moment the paint timing starts, so one time holds for the
  // whole frame.
  self->painter_.paint(context, self->size_, *self->scene_, self->scene_->settleOffset(started), self->message_);
  // Thumbnails are made after the first frame (which sets the screen's scale
  // factor), one per idle turn of the main loop so frames keep coming.
  if (self->picturesPending_ && self->pictureSource_ == 0) {
    // The source id guards against a second idle source while one is still at work.
    self->pictureSource_ = g_idle_add_full(G_PRIORITY_LOW, onPictureIdle, self, nullptr);
  }
  if (self->options_.trace) {
    // What one frame costs: the world's step on the last tick and this paint.
    Json fields = Json::object();
    // Reset as it is read: a repaint with no tick before it, such as after an expired message,
    // reports a step of 0 and not the old one.
    fields.set("step", std::exchange(self->stepSeconds_, 0.0));
    fields.set("paint", monotonicSeconds() - started);
    fields.set("cards", static_cast<long long>(self->scene_->world().cardCount()));
    fields.set("painted", static_cast<long long>(self->painter_.paintedCards()));
    self->trace("frame", std::move(fields));
  }
  // TRUE stops GTK's own drawing, which would otherwise paint over the frame.
  return TRUE;
}

// Turns window coordinates, with y growing down, into the scene's, with y growing up from the
// bottom of the content. With content from 10 to 310, y = 10 gives 300 and y = 310 gives 0.
Point BoxWindow::contentPoint(double x, double y) const {
  const Rect content = contentRect(size_);
  return Point{x - content.minX(), content.maxY() - y};
}

const BoxMaterial* BoxWindow::materialAt(double x, double y) const {
  const std::optional<Uuid> id = scene_->cardAt(contentPoint(x, y));
  return id ? scene_->material(*id) : nullptr;
}

// Counts presses in a row by the desktop's double-click time and distance; the values set here
// stand in until the settings fill them. Each call records the press, so it must be made once per
// press.
std::int64_t BoxWindow::clickCount(const GdkEventButton* event) {
  gint interval = 400;
  gint distance = 5;
  g_object_get(gtk_widget_get_settings(window_), "gtk-double-click-time", &interval, "gtk-double-click-distance",
               &distance, nullptr);
  const double time = monotonicSeconds();
  // Each press is measured against the one before, not the first: at 400 ms, presses at 0, 0.3 and
  // 0.6 s on one spot count 1, 2, 3. A negative last time means there was no press yet.
  const bool again = lastPressTime_ >= 0 && time - lastPressTime_ <= interval / 1000.0 &&
                     std::hypot(event->x - lastPressX_, event->y - lastPressY_) <= distance;
  lastCount_ = again ? lastCount_ + 1 : 1;
  lastPressTime_ = time;
  lastPressX_ = event->x;
  lastPressY_ = event->y;
  return lastCount_;
}

}  // namespace stowpad::box
