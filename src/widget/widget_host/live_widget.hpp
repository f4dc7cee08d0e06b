// LiveWidget: one widget instance shown on the desktop, as a system's widget
// host runs it. It asks the plug-in for a timeline and shows the entry whose date
// has come; a timer on the monotonic clock wakes it at the next entry's date and
// at the reload date, nothing else does unless something happens: changes of the
// snapshot or of the instance's configuration file (inotify, debounced) build a
// new timeline at once. Moving on to the next entry plays the arrival transition
// frame by frame with the display's frame clock, unless motion is reduced.
//
// A click opens the widget's URL with xdg-open; the context menu offers
// "Edit Widget" (the configuration dialog), "Remove Widget" and the families.
// The window's position and family are remembered per instance.
// GTK objects: used on the GTK main thread only.
#pragma once

#include <glib-unix.h>
#include <glib.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "configuration_dialog.hpp"
#include "file_watch.hpp"
#include "host_commands.hpp"
#include "instance_files.hpp"
#include "show_options.hpp"
#include "show_schedule.hpp"
#include "show_trace.hpp"
#include "widget_window.hpp"

namespace stowpad::host {

// How long the files must stay quiet before a new timeline is built: a writer
// replaces the snapshot after writing its pictures.
inline constexpr guint kSettleMilliseconds = 200;
// How long the window must stay put before its position is written down.
inline constexpr guint kRememberMilliseconds = 500;

// A text the plug-in handed out, freed with its free_string.
struct PluginText {
  const StowpadWidgetRegistration& registration;
  char* text;
  PluginText(const StowpadWidgetRegistration& r, char* t) : registration(r), text(t) {}
  PluginText(const PluginText&) = delete;
  PluginText& operator=(const PluginText&) = delete;
  ~PluginText() {
    if (text != nullptr) registration.free_string(text);
  }
};

class LiveWidget {
 public:
  // Prepares the instance: reads its configuration and remembered state. Throws
  // stowpad::Error when a file exists but cannot be read or inotify cannot start.
  LiveWidget(const StowpadWidgetRegistration& registration, ShowOptions options);
  ~LiveWidget();
  LiveWidget(const LiveWidget&) = delete;
  LiveWidget& operator=(const LiveWidget&) = delete;

  // Shows the window and runs until the widget is removed or the process is
  // asked to end (SIGINT, SIGTERM). Returns the exit status. An autostarted
  // instance that was removed is not shown (status 0).
  int run();

 private:
  struct TimelineRelease {
    const StowpadWidgetRegistration* registration;
    void operator()(StowpadWidgetTimeline* timeline) const noexcept { registration->release_timeline(timeline); }
  };
  struct SceneRelease {
    const StowpadWidgetRegistration* registration;
    void operator()(StowpadWidgetScene* scene) const noexcept { registration->release_scene(scene); }
  };

  void followDesktopMotionSetting();
  void openWindow();

  // Timeline and entries.
  StowpadWidgetContext context() const;
  StowpadWidgetViewOptions viewOptions() const;
  void reload(std::string_view reason);
  std::unique_ptr<StowpadWidgetScene, SceneRelease> makeScene(std::size_t index);
  void prepareNextScene();
  void showEntry(std::size_t index, bool arriving);
  void schedule(std::optional<double> when);
  static gboolean onTimer(gpointer self);
  bool onFrame(std::int64_t frameMicroseconds);
  void paint(double seconds);

  // Files.
  void readConfiguration();
  void watchFiles();
  static gboolean onWatch(gint, GIOCondition, gpointer self);
  static gboolean onSettled(gpointer self);
  void moved(WindowPosition place);
  void rememberSoon();
  static gboolean onRemember(gpointer self);
  void remember();

  // The user.
  void click();
  void openMenu(const GdkEvent* trigger);
  void editConfiguration();
  void saveConfiguration(const InstanceConfiguration& configuration);
  void removeWidget();
  void setFamily(StowpadWidgetFamily family);
  void quit(int status);
  static gboolean onSignal(gpointer self);

  const StowpadWidgetRegistration& registration_;
  ShowOptions options_;
  ShowTrace trace_;
  std::string configurationPath_;
  bool ownConfiguration_ = true;  // the instance's own file, not one given with --config
  std::string statePath_;
  InstanceConfiguration configuration_;
  InstanceState state_;
  StowpadWidgetFamily family_ = STOWPAD_WIDGET_FAMILY_MEDIUM;
  bool desktopReducesMotion_ = false;

  std::unique_ptr<WidgetWindow> window_;
  std::unique_ptr<StowpadWidgetTimeline, TimelineRelease> timeline_;
  std::unique_ptr<StowpadWidgetScene, SceneRelease> scene_;
  std::unique_ptr<StowpadWidgetScene, SceneRelease> nextScene_;  // made ahead of its date
  std::size_t nextIndex_ = 0;
  ShowSchedule schedule_;
  std::size_t shownEntry_ = 0;
  double transitionDuration_ = 0;
  std::optional<std::int64_t> transitionStart_;
  int transitionFrames_ = 0;

  std::unique_ptr<FileWatch> watch_;
  guint watchSource_ = 0;
  guint timer_ = 0;
  guint settleTimer_ = 0;
  guint rememberTimer_ = 0;
  std::unique_ptr<ConfigurationDialog> dialog_;
  GtkWidget* menu_ = nullptr;
  GMainLoop* loop_ = nullptr;
  int status_ = 0;
};

}  // namespace stowpad::host
