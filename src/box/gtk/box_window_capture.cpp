// BoxWindow's screenshots (the editor over a captured screen), the watched
// screenshot folder, and the autostart entry of Start at login.
#include "box_window.hpp"
#include "screenshot_editor.hpp"
#include "stowpad/platform/error.hpp"
#include "stowpad/platform/file_system.hpp"

namespace stowpad::box {
namespace {

// A menu that was just chosen from is still on the screen for a moment.
constexpr guint kScreenshotDelayMs = 250;

}  // namespace

// Returns at once; the capture starts from a timer and its result arrives in the second callback.
// There are three ends: PNG bytes are stored, a failure is shown and then traced as cancelled, and
// a plain cancel is only traced.
void BoxWindow::takeScreenshot() {
  g_timeout_add(kScreenshotDelayMs, +[](gpointer data) {
    auto* self = static_cast<BoxWindow*>(data);
    ScreenshotEditor::start(
        gtk_widget_get_display(self->window_),
        [self](unsigned long id, int width, int height) {
          Json fields = Json::object();
          fields.set("id", static_cast<long long>(id));
          fields.set("width", width);
          fields.set("height", height);
          self->trace("screenshot-editor", std::move(fields));
        },
        [self](ScreenshotEditor::Outcome outcome) {
          if (outcome.png) {
            self->storeScreenshot(std::move(*outcome.png));
            return;
          }
          if (!outcome.failure.empty()) self->showMessage(outcome.failure);
          self->trace("screenshot-cancelled", Json::object());
        });
    return G_SOURCE_REMOVE;
  }, this);
}

// Wraps the bytes as a picture named by the local time and adds it through change(), which shows a
// failure instead of passing it on. The source is manual here, unlike files found in the watched
// folder.
void BoxWindow::storeScreenshot(std::string png) {
  const IncomingMaterial shot = IncomingMaterial::picture(std::move(png), "png", pictureName("Screenshot") + ".png");
  change("screenshot", [&](BoxLibrary& library) {
    library.addPicture(shot, CaptureCategory::screenshot, CaptureOrigin::screenshot, CaptureSource::manual);
  });
}


// The preference follows the autostart entry: it is set only after the entry was written or
// removed, so an Error leaves the old value in place.
void BoxWindow::setStartAtLogin(bool on) {
  try {
    if (on) {
      // The link names the running executable, so the entry starts this same program wherever it
      // is installed. If it cannot be read, the bare program name is used.
      gchar* program = g_file_read_link("/proc/self/exe", nullptr);
      BoxSettings::writeAutostart(program != nullptr ? program : "stowpad-box", library_.root());
      g_free(program);
    } else {
      BoxSettings::removeAutostart();
    }
    preferences_.startAtLogin = on;
  } catch (const Error& error) {
    showMessage(error.description());
  }
}

namespace {

// $(xdg-user-dir PICTURES)/Screenshots: the folder desktop screenshot tools save into.
std::string screenshotFolder() {
  // Null when no pictures directory is configured; the result is then Pictures/Screenshots under
  // the home directory.
  const gchar* pictures = g_get_user_special_dir(G_USER_DIRECTORY_PICTURES);
  const std::string base = pictures != nullptr ? pictures : fs::join(g_get_home_dir(), "Pictures");
  return fs::join(base, "Screenshots");
}

// Names beginning with a dot are refused even when their kind is an image, so ".shot.png" is left
// out while "shot.png" can pass.
bool isPictureFile(const std::string& path) {
  const std::string_view name = fs::lastComponent(path);
  return !name.empty() && name.front() != '.' && kindForFile(path) == "image";
}

}  // namespace

// A non-null screenshotMonitor_ means the folder is being watched. If that already agrees with
// `on`, only the preference is set; when watching cannot begin, the preference goes back to false
// and a message tells why.
void BoxWindow::setWatchScreenshots(bool on) {
  if (on == (screenshotMonitor_ != nullptr)) {
    preferences_.watchScreenshots = on;
    return;
  }
  preferences_.watchScreenshots = on;
  if (!on) {
    // The handler goes first, so no later signal from this monitor can reach the window; then the
    // monitor is cancelled and its only reference held here released.
    g_signal_handlers_disconnect_by_data(screenshotMonitor_, this);
    g_file_monitor_cancel(screenshotMonitor_);
    g_object_unref(screenshotMonitor_);
    screenshotMonitor_ = nullptr;
    return;
  }
  // The folder is made when missing: a monitor of a missing folder would look
  // for it every few seconds.
  const std::string folder = screenshotFolder();
  try {
    fs::createDirectories(folder);
  } catch (const Error& error) {
    showMessage("The screenshot folder cannot be made: " + error.description());
    preferences_.watchScreenshots = false;
    return;
  }
  GFile* directory = g_file_new_for_path(folder.c_str());
  GError* failure = nullptr;
  // WATCH_MOVES makes GIO report MOVED_IN and RENAMED, which onScreenshotFolder relies on. Without
  // the flag, a rename would come as a deletion and a creation.
  screenshotMonitor_ = g_file_monitor_directory(directory, G_FILE_MONITOR_WATCH_MOVES, nullptr, &failure);
  g_object_unref(directory);
  if (screenshotMonitor_ == nullptr) {
    showMessage("The screenshot folder " + folder + " cannot be watched: " + failure->message);
    g_error_free(failure);
    preferences_.watchScreenshots = false;
    return;
  }
  g_signal_connect(screenshotMonitor_, "changed", G_CALLBACK(onScreenshotFolder), this);
  Json fields = Json::object();
  fields.set("folder", folder);
  trace("screenshot-folder", std::move(fields));
}

void BoxWindow::onScreenshotFolder(GFileMonitor*, GFile* file, GFile* other, GFileMonitorEvent event, gpointer self) {
  // A file counts once it is written in full or moved in under its name.
  GFile* arrived = nullptr;
  if (event == G_FILE_MONITOR_EVENT_CHANGES_DONE_HINT || event == G_FILE_MONITOR_EVENT_MOVED_IN) arrived = file;
  // For a rename, `file` is the old name and `other` the new one: when "shot.png.part" becomes
  // "shot.png", the second is the picture to add.
  if (event == G_FILE_MONITOR_EVENT_RENAMED) arrived = other;
  if (arrived == nullptr) return;
  gchar* path = g_file_get_path(arrived);
  // The path is null for a file without a local path; such an event is dropped.
  if (path != nullptr) static_cast<BoxWindow*>(self)->screenshotAppeared(path);
  g_free(path);
}

void BoxWindow::screenshotAppeared(const std::string& path) {
  // The insert both tests and records the path, so repeated events for one file add it once. The
  // set holds paths, not contents: a file written later under the same name is not added again
  // while this window lives.
  if (!isPictureFile(path) || !screenshotsAdded_.insert(path).second) return;
  // The file may be gone again by the time the event is handled, and a folder can bear a picture's
  // name; neither is added.
  const std::optional<struct stat> facts = fs::entryFacts(path);
  if (!facts || !S_ISREG(facts->st_mode)) return;
  change("screenshot-folder",
         [&](BoxLibrary& library) { library.addScreenshotFile(path, CaptureSource::automatic); });
}

}  // namespace stowpad::box
