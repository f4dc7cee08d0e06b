// LiveWidget's files: the instance's configuration, the remembered state, and
// the watch on the snapshot and the configuration.
#include <cstdio>

#include "live_widget.hpp"
#include "stowpad/platform/error.hpp"
#include "stowpad/platform/file_system.hpp"

namespace stowpad::host {

// configuration_ always changes here: it takes either the file's content or the defaults, and
// never keeps the values from before the call.
void LiveWidget::readConfiguration() {
  try {
    configuration_ = readInstanceConfiguration(configurationPath_);
  } catch (const Error& error) {
    // An unreadable file shows the defaults, as a missing one does.
    std::fprintf(stderr, "stowpad-widget-host: cannot read configuration %s: %s\n", configurationPath_.c_str(),
                 error.description().c_str());
    configuration_ = {};
  }
}

void LiveWidget::watchFiles() {
  // The configuration file is watched in any case, the snapshot only when the plug-in names one.
  std::vector<std::string> files{configurationPath_};
  PluginText snapshot{registration_, registration_.snapshot_file()};
  if (snapshot.text != nullptr) files.push_back(fs::absolutePath(snapshot.text));
  watch_ = std::make_unique<FileWatch>(files);
  // The source holds the descriptor of watch_ and a bare `this`, so it has to be removed before
  // either of them goes away.
  watchSource_ = g_unix_fd_add(watch_->descriptor(), G_IO_IN, onWatch, this);
}

// Debounces changes: each reported change restarts the settle timer, so a burst of writes ends in
// one onSettled call, kSettleMilliseconds after the last of them. A wake-up without a change
// leaves a running timer alone.
gboolean LiveWidget::onWatch(gint, GIOCondition, gpointer data) {
  auto* self = static_cast<LiveWidget*>(data);
  if (!self->watch_->takeChanges()) return G_SOURCE_CONTINUE;
  if (self->settleTimer_ != 0) g_source_remove(self->settleTimer_);
  self->settleTimer_ = g_timeout_add(kSettleMilliseconds, onSettled, self);
  return G_SOURCE_CONTINUE;
}

gboolean LiveWidget::onSettled(gpointer data) {
  auto* self = static_cast<LiveWidget*>(data);
  // Returning G_SOURCE_REMOVE ends this timer; a stale id here would make the next onWatch remove
  // a source that is gone.
  self->settleTimer_ = 0;
  self->readConfiguration();
  self->reload("files");
  return G_SOURCE_REMOVE;
}

void LiveWidget::moved(WindowPosition place) {
  state_.x = place.x;
  state_.y = place.y;
  trace_.event("moved", [&](JsonWriter& out) {
    out.plainKey("x");
    out.integer(place.x);
    out.plainKey("y");
    out.integer(place.y);
  });
  rememberSoon();
}

// Restarting the timer on each call turns the many positions of a drag into one write after the
// movement has paused; until then the new place exists only in state_.
void LiveWidget::rememberSoon() {
  if (rememberTimer_ != 0) g_source_remove(rememberTimer_);
  rememberTimer_ = g_timeout_add(kRememberMilliseconds, onRemember, this);
}

gboolean LiveWidget::onRemember(gpointer data) {
  auto* self = static_cast<LiveWidget*>(data);
  self->rememberTimer_ = 0;
  self->remember();
  return G_SOURCE_REMOVE;
}

// Writes the whole of state_, so a direct call from setFamily or removeWidget also saves a
// position still waiting for its timer. A failed write is reported and the widget goes on.
void LiveWidget::remember() {
  try {
    writeInstanceState(statePath_, state_);
  } catch (const Error& error) {
    std::fprintf(stderr, "stowpad-widget-host: cannot remember the widget in %s: %s\n", statePath_.c_str(),
                 error.description().c_str());
  }
}

}  // namespace stowpad::host
