// BoxWindow: the box on the desktop: a borderless GTK 3 window of a size
// preset with the drawn rim and rounded corners, kept above other windows, on
// every workspace and out of the taskbar (hints set before it is first shown;
// on Wayland a normal toplevel). Dragging the rim or empty space moves it,
// the grip along its outline resizes it (WindowResizeGeometry), and it is held
// below the top of its screen (BoxWindowGeometry). Every window position feeds
// the scene's pile motion; the frame clock drives the world only while
// something moves. The library is followed with inotify; a change made by any
// writer reaches the pile as arriving or leaving cards. A card dragged out of
// the window is dragged on to other applications (box_transfer.hpp); what
// other applications drop on it or put on the clipboard comes in through
// box_receiving.hpp (drops, Ctrl+V, clipboard collection while on).
// After each change it makes, and after each recorded arrival, the box
// publishes the widget's snapshot (box_publisher.hpp).
//
// With `trace`, one JSON line per event goes to standard output (what the
// tests and the bench read), among them one "frame" per paint with the
// seconds of the world's step and of the paint.
// GTK main thread only.
#pragma once

#include <gtk/gtk.h>

#include <cstdint>
#include <deque>
#include <set>
#include <memory>
#include <optional>
#include <string>

#include "box_library.hpp"
#include "box_painter.hpp"
#include "box_publisher.hpp"
#include "box_scene.hpp"
#include "box_settings.hpp"
#include "clipboard_collector.hpp"
#include "incoming_material.hpp"
#include "stowpad/model/capture_collection.hpp"
#include "file_watch.hpp"
#include "stowpad/geometry/window_resize_geometry.hpp"
#include "stowpad/platform/json.hpp"

namespace stowpad::box {

struct BoxOptions {
  std::string libraryRoot;
  std::optional<std::uint64_t> seed;
  bool trace = false;
  std::optional<BoxSize> size;  // overrides the remembered preset
  // Paints every card, also those hidden under others (for measuring what
  // leaving them out saves).
  bool paintEveryCard = false;
  // A fixed clock for the box's changes (tests); the system's time when absent.
  std::optional<Timestamp> now;
  // Shows this archived collection instead of the home box: a read-only pile
  // whose menu restores or renames the collection.
  std::optional<Uuid> collection;
  // A variable the box set for itself only, left out of what it starts.
  const char* ownEnvironment = nullptr;
};

class BoxWindow {
 public:
  // Opens the library (throws its reading error) and builds the window; it
  // is shown by present().
  BoxWindow(GtkApplication* application, BoxOptions options);
  ~BoxWindow();
  BoxWindow(const BoxWindow&) = delete;
  BoxWindow& operator=(const BoxWindow&) = delete;

  // Shows the window, or raises it when shown.
  void present();
  GtkWindow* window() const noexcept { return GTK_WINDOW(window_); }

  // --- used by the menus (box_menus.cpp) ---
  void openMaterial(const BoxMaterial& material);
  void showInFolder(const BoxMaterial& material);
  void copyMaterial(const BoxMaterial& material);
  void exportMaterial(const BoxMaterial& material);
  void moveToSystemTrash(const BoxMaterial& material);
  // Runs a library change named `what`; a failure shows its description.
  void change(const char* what, const std::function<void(BoxLibrary&)>& action);
  void setSize(BoxSize size);
  void showPreferences();
  // The quick-note editor, at a point of the window or (without one) over it.
  void showNoteField(std::optional<Point> windowPoint);
  // Adds the clipboard's content (Ctrl+V).
  void paste();
  // Puts the card under the pointer on the clipboard (Ctrl+C).
  void copyPointedCard();
  bool clipboardCollection() const noexcept { return preferences_.clipboardCollection; }
  void setClipboardCollection(bool on);
  bool watchingScreenshots() const noexcept { return preferences_.watchScreenshots; }
  // Adds pictures that appear in the screenshot folder as screenshots.
  void setWatchScreenshots(bool on);
  // Writes or removes the autostart entry; a failure shows its description.
  void setStartAtLogin(bool on);
  // Captures the screen and opens the selection editor over it.
  void takeScreenshot();
  // Stores a screenshot's PNG bytes as a screenshot material.
  void storeScreenshot(std::string png);
  // A name for a picture that came without one: `what` and the local time.
  std::string pictureName(const char* what) const;
  void showMessage(const std::string& text);
  BoxSize sizePreset() const noexcept { return placement_.size; }
  bool isArchive() const noexcept { return options_.collection.has_value(); }
  // The archived collections, newest first (the home box's Archives menu).
  std::vector<CaptureCollection> collections() const;
  // Opens an archived collection in a window of its own (raises it when open).
  void openCollection(const Uuid& batch);
  // The shown collection returned home (the window then closes), or renamed.
  void restoreCollection();
  void renameCollection();
  BoxLibrary& library() noexcept { return library_; }
  void trace(const std::string& event, Json fields);

 private:
  enum class Press { none, scene, blank, move, resize };
  static constexpr guint kPlacementDelayMs = 400;
  static gboolean onDraw(GtkWidget*, cairo_t* context, gpointer self);
  static gboolean onButtonPress(GtkWidget*, GdkEventButton* event, gpointer self);
  static gboolean onButtonRelease(GtkWidget*, GdkEventButton* event, gpointer self);
  static gboolean onMotion(GtkWidget*, GdkEventMotion* event, gpointer self);
  static gboolean onLeave(GtkWidget*, GdkEventCrossing* event, gpointer self);
  static gboolean onConfigure(GtkWidget*, GdkEventConfigure* event, gpointer self);
  static gboolean onTick(GtkWidget*, GdkFrameClock* clock, gpointer self);
  static gboolean onLibraryEvent(gint fd, GIOCondition condition, gpointer self);
  static gboolean onLibrarySettled(gpointer self);
  static gboolean onPlacementSettled(gpointer self);
  static gboolean onMessageExpired(gpointer self);
  // Makes one picture's thumbnail when nothing more urgent waits.
  static gboolean onPictureIdle(gpointer self);
  static void onDragDataGet(GtkWidget*, GdkDragContext*, GtkSelectionData* data, guint info, guint, gpointer self);
  static void onDragEnd(GtkWidget*, GdkDragContext*, gpointer self);
  static gboolean onDragMotion(GtkWidget*, GdkDragContext* context, gint, gint, guint time, gpointer self);
  static gboolean onDragDrop(GtkWidget*, GdkDragContext* context, gint, gint, guint time, gpointer self);
  static void onDragDataReceived(GtkWidget*, GdkDragContext* context, gint, gint, GtkSelectionData* data, guint,
                                 guint time, gpointer self);
  static gboolean onKeyPress(GtkWidget*, GdkEventKey* event, gpointer self);
  static void onOwnerChange(GtkClipboard*, GdkEvent*, gpointer self);
  static gboolean onCollectDue(gpointer self);
  static gboolean onIntakeIdle(gpointer self);

  void setUpReceiving();
  // Adds what came in through `what` ("drop", "paste", "clipboard").
  void receive(const char* what, std::vector<IncomingMaterial> materials, CaptureOrigin origin, CaptureSource source);
  // Reads the clipboard for the collection; with `priming`, only to know what is
  // on it already (collection was just switched on).
  enum class Reading { collect, priming };
  void collectClipboard(Reading reading = Reading::collect);
  GtkClipboard* clipboard() const;
  void savePreferences();
  // The key of this window's remembered size and place.
  std::string placementKey() const;
  void updateTitle();
  void closeSoon();

  void wake();
  // A card dragged past the window's outline leaves the pile's drag and
  // becomes a drag to other applications; true when it did.
  bool dragOut(GdkEventMotion* event);
  // Shows the library's home box again; the ids of the cards that entered.
  std::vector<Uuid> reload(BoxScene::Entry entry);
  void resized(Size size);
  void updateShape();
  void moveWindowTo(int x, int y);
  void keepBelowScreenTop();
  void publishFalls();
  // Writes the widget's snapshot with `falls`; a failure shows its description.
  void publish(std::vector<WidgetMotionReplay> falls);
  Point contentPoint(double x, double y) const;
  // Screen rectangle of the window's monitor (y upward) and the window's frame in it.
  Rect screenUp() const;
  Rect frameUp(int x, int y, Size size) const;
  std::int64_t clickCount(const GdkEventButton* event);
  const BoxMaterial* materialAt(double x, double y) const;

  GtkApplication* application_;
  BoxOptions options_;
  BoxLibrary library_;
  BoxPreferences preferences_;
  BoxPlacement placement_;
  GtkWidget* window_ = nullptr;
  Size size_;
  std::unique_ptr<BoxScene> scene_;
  BoxPainter painter_;
  BoxPublisher publisher_;
  std::unique_ptr<host::FileWatch> watch_;
  guint watchSource_ = 0;
  guint settleSource_ = 0;
  guint placementSource_ = 0;
  guint messageSource_ = 0;
  guint pictureSource_ = 0;
  // Shown picture cards may still lack their thumbnails.
  bool picturesPending_ = false;
  guint tickId_ = 0;
  bool composited_ = false;
  bool hoverPending_ = false;
  std::string message_;
  std::uint64_t frames_ = 0;
  double stepSeconds_ = 0;  // the last tick's world step, for the "frame" trace

  // The current press.
  Press press_ = Press::none;
  double pressRootX_ = 0;
  double pressRootY_ = 0;
  int pressWindowX_ = 0;
  int pressWindowY_ = 0;
  Size pressSize_;
  WindowResizeEdges edges_;
  // The last press, for counting clicks.
  double lastPressTime_ = -1;
  double lastPressX_ = 0;
  double lastPressY_ = 0;
  std::int64_t lastCount_ = 0;
  std::optional<std::pair<int, int>> position_;
  // The material dragged out of the window, until its drag ends.
  std::optional<BoxMaterial> dragged_;
  // The pointer's last place in the window (Ctrl+C copies the card there).
  std::optional<Point> pointerAt_;
  // A drop whose uri-list named no local file, read again as its picture.
  bool dropRetried_ = false;
  // Large drops and pastes are added a few items per turn of the main loop,
  // with their progress shown, and fall in together once all are added.
  struct Intake {
    std::string what;
    std::vector<IncomingMaterial> items;
    CaptureOrigin origin;
    CaptureSource source;
    std::size_t next = 0;
    std::size_t added = 0;
    std::string failure;  // the first item's failure
  };
  std::deque<Intake> intakes_;
  guint intakeSource_ = 0;
  // Runs one turn of the oldest intake; false when none is left.
  bool advanceIntake();
  void showProgress(const Intake& intake);
  // The screenshot folder while it is watched, and what this run added from it.
  GFileMonitor* screenshotMonitor_ = nullptr;
  std::set<std::string> screenshotsAdded_;
  static void onScreenshotFolder(GFileMonitor*, GFile* file, GFile* other, GFileMonitorEvent event, gpointer self);
  void screenshotAppeared(const std::string& path);
  // Windows of archived collections this box opened.
  std::vector<std::unique_ptr<BoxWindow>> archives_;
  ClipboardCollector collector_;
  gulong ownerChange_ = 0;
  guint collectSource_ = 0;
  bool collectReading_ = false;
  bool changedWhileReading_ = false;
};

// Seconds of the monotonic clock.
double monotonicSeconds();
// Pops up the card's menu (a card under the pointer) or the box's menu.
void popUpMenu(BoxWindow& box, const BoxMaterial* card, const GdkEvent* trigger);

}  // namespace stowpad::box
