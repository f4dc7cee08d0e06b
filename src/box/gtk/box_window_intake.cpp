// BoxWindow's ways in from other applications: drops, Ctrl+V and Ctrl+C, and
// the clipboard collection (GTK's owner-change signal: nothing runs while the
// clipboard does not change). Screenshots are in box_window_capture.cpp.
#include <cmath>

#include "box_receiving.hpp"
#include "box_transfer.hpp"
#include "box_window.hpp"
#include "stowpad/platform/error.hpp"

namespace stowpad::box {
namespace {

// Drops and pastes of more items than this are added in turns of the main loop.
constexpr std::size_t kQuickIntake = 16;
// Items added as one batch while a large drop comes in a few per main-loop turn.
constexpr std::size_t kIntakeBatch = 64;
// How long one turn of a large intake adds items before the box paints again.
constexpr double kIntakeTurnSeconds = 0.04;


// Gives the word that collectClipboard traces as "verdict". The switch has no default, so a
// compiler that checks enum switches can point at a verdict added later without a word.
const char* verdictName(ClipboardCollector::Verdict verdict) {
  switch (verdict) {
    case ClipboardCollector::Verdict::collect: return "collect";
    case ClipboardCollector::Verdict::repeated: return "repeated";
    case ClipboardCollector::Verdict::ownCopy: return "own-copy";
    case ClipboardCollector::Verdict::secret: return "secret";
    case ClipboardCollector::Verdict::empty: return "empty";
    case ClipboardCollector::Verdict::tooSoon: return "too-soon";
  }
  return "";
}

// Copies the atoms out in the source's order. The list belongs to the drag context and is not
// freed here.
std::vector<GdkAtom> offeredTargets(GdkDragContext* context) {
  std::vector<GdkAtom> out;
  for (GList* item = gdk_drag_context_list_targets(context); item != nullptr; item = item->next) {
    out.push_back(GDK_POINTER_TO_ATOM(item->data));
  }
  return out;
}

// False for an empty list too, so a first answer that held nothing can still lead
// onDragDataReceived to ask for the picture.
bool holdsFile(const std::vector<IncomingMaterial>& materials) {
  return std::any_of(materials.begin(), materials.end(),
                     [](const IncomingMaterial& m) { return m.kind == IncomingMaterial::Kind::file; });
}

}  // namespace

GtkClipboard* BoxWindow::clipboard() const {
  return gtk_clipboard_get_for_display(gtk_widget_get_display(window_), GDK_SELECTION_CLIPBOARD);
}

// With no default flags GTK answers nothing by itself: onDragMotion, onDragDrop and
// onDragDataReceived must set the status, ask for the data and finish the drag.
void BoxWindow::setUpReceiving() {
  gtk_drag_dest_set(window_, static_cast<GtkDestDefaults>(0), nullptr, 0, GDK_ACTION_COPY);
  GtkTargetList* targets = droppedTargets();
  gtk_drag_dest_set_target_list(window_, targets);
  // The window holds its own reference to the list, so the one from droppedTargets is given back
  // here.
  gtk_target_list_unref(targets);
  g_signal_connect(window_, "drag-motion", G_CALLBACK(onDragMotion), this);
  g_signal_connect(window_, "drag-drop", G_CALLBACK(onDragDrop), this);
  g_signal_connect(window_, "drag-data-received", G_CALLBACK(onDragDataReceived), this);
  g_signal_connect(window_, "key-press-event", G_CALLBACK(onKeyPress), this);
  if (preferences_.clipboardCollection) {
    ownerChange_ = g_signal_connect(clipboard(), "owner-change", G_CALLBACK(onOwnerChange), this);
    // What is on the clipboard at the start is only remembered by the collector; the priming
    // branch does not reach receive.
    collectClipboard(Reading::priming);
  }
  if (preferences_.watchScreenshots) setWatchScreenshots(true);
}

// At 00:00:10 local time on 5 January 2027, "Dropped picture" becomes "Dropped picture 2027-01-05
// at 00.00.10". If the date cannot be made or formatted, the name is just the given words.
std::string BoxWindow::pictureName(const char* what) const {
  GDateTime* local = g_date_time_new_from_unix_local(static_cast<gint64>(std::floor(library_.now().unixSeconds())));
  gchar* when = local != nullptr ? g_date_time_format(local, "%Y-%m-%d at %H.%M.%S") : nullptr;
  std::string name = std::string(what) + (when != nullptr ? std::string(" ") + when : std::string());
  g_free(when);
  if (local != nullptr) g_date_time_unref(local);
  return name;
}

// The common end of drops, pastes and collection. Few items are added at once; more go to a queue
// that onIntakeIdle works through.
void BoxWindow::receive(const char* what, std::vector<IncomingMaterial> materials, CaptureOrigin origin,
                        CaptureSource source) {
  Json fields = Json::object();
  fields.set("via", what);
  fields.set("count", static_cast<long long>(materials.size()));
  trace("received", std::move(fields));
  if (materials.empty()) {
    // Only something the user did gets an answer; an automatic collection with no materials passes
    // silently.
    if (source == CaptureSource::manual) showMessage("There was nothing the box can keep.");
    return;
  }
  // 16 items go in at once, 17 are queued. While an intake is still queued even a single item
  // waits behind it, which keeps the order of arrival.
  if (materials.size() <= kQuickIntake && intakes_.empty()) {
    change(what, [&](BoxLibrary& library) { library.addMaterials(materials, origin, source); });
    return;
  }
  intakes_.push_back(Intake{what, std::move(materials), origin, source, 0, 0, {}});
  // One idle source serves the whole queue. It runs at idle priority, below GTK's redraws, so the
  // window can paint between two turns.
  if (intakeSource_ == 0) {
    showProgress(intakes_.front());
    intakeSource_ = g_idle_add(onIntakeIdle, this);
  }
}

// "Adding N of M…" in the window while a large intake comes in.
void BoxWindow::showProgress(const Intake& intake) {
  message_ = "Adding " + std::to_string(intake.next) + " of " + std::to_string(intake.items.size()) + "…";
  Json fields = Json::object();
  fields.set("done", static_cast<long long>(intake.next));
  fields.set("of", static_cast<long long>(intake.items.size()));
  trace("progress", std::move(fields));
  gtk_widget_queue_draw(window_);
}

gboolean BoxWindow::onIntakeIdle(gpointer data) {
  auto* self = static_cast<BoxWindow*>(data);
  if (self->advanceIntake()) return G_SOURCE_CONTINUE;
  // Cleared so that the next large intake in receive starts a new source; a stale id would leave
  // it waiting in the queue.
  self->intakeSource_ = 0;
  return G_SOURCE_REMOVE;
}

// Works on the front intake for one turn. True asks onIntakeIdle to call again, either for the
// rest of this intake or for the next one.
bool BoxWindow::advanceIntake() {
  if (intakes_.empty()) return false;
  Intake& intake = intakes_.front();
  const double started = monotonicSeconds();
  // A batch at a time is saved (its files in one change of the store): a box
  // killed half way keeps the batches it added.
  while (intake.next < intake.items.size() && monotonicSeconds() - started < kIntakeTurnSeconds) {
    // 150 items make the batches 0 to 64, 64 to 128 and 128 to 150.
    const std::size_t end = std::min(intake.next + kIntakeBatch, intake.items.size());
    const std::vector<IncomingMaterial> batch(intake.items.begin() + static_cast<std::ptrdiff_t>(intake.next),
                                              intake.items.begin() + static_cast<std::ptrdiff_t>(end));
    try {
      intake.added += library_.addMaterials(batch, intake.origin, intake.source).size();
    } catch (const Error& error) {
      // The others of the batch came in all the same.
      if (batch.size() > 1) ++intake.added;
      // Only the first failure is kept for the message at the end; the batches after it are still
      // tried.
      if (intake.failure.empty()) intake.failure = error.description();
    }
    // Moves on after a failed batch as well, otherwise the same batch would be tried without end.
    intake.next = end;
  }
  if (intake.next < intake.items.size()) {
    showProgress(intake);
    return true;
  }
  // Taken out before pop_front, which destroys the element that the reference intake names; from
  // here on only done may be used.
  const Intake done = std::move(intake);
  intakes_.pop_front();
  message_.clear();
  // The count matters only as zero or more: it decides whether a change is traced.
  if (done.added > 0) {
    Json fields = Json::object();
    fields.set("action", done.what);
    trace("changed", std::move(fields));
  }
  if (!done.failure.empty()) showMessage(done.failure);
  if (reload(BoxScene::Entry::falling).empty()) publish({});
  return !intakes_.empty();
}

gboolean BoxWindow::onDragMotion(GtkWidget* widget, GdkDragContext* context, gint, gint, guint time, gpointer) {
  // A card of this box dragged back over it is not a new material.
  const bool own = gtk_drag_get_source_widget(context) == widget;
  const GdkAtom target = own ? GDK_NONE : chosenTarget(offeredTargets(context));
  // An action of 0 tells the source that a drop here would be refused.
  gdk_drag_status(context, target == GDK_NONE ? static_cast<GdkDragAction>(0) : GDK_ACTION_COPY, time);
  return TRUE;
}

gboolean BoxWindow::onDragDrop(GtkWidget* widget, GdkDragContext* context, gint, gint, guint time, gpointer data) {
  auto* self = static_cast<BoxWindow*>(data);
  const bool own = gtk_drag_get_source_widget(context) == widget;
  const GdkAtom target = own ? GDK_NONE : chosenTarget(offeredTargets(context));
  if (target == GDK_NONE) {
    // A refused drop must be finished too, or its source would be left waiting for the end of the
    // drag.
    gtk_drag_finish(context, FALSE, FALSE, time);
    return TRUE;
  }
  // Each drop may ask for its data a second time once. The answer to this request arrives in
  // onDragDataReceived.
  self->dropRetried_ = false;
  gtk_drag_get_data(widget, context, target, time);
  return TRUE;
}

// Can run twice for one drop. When a web address comes first and a picture is also offered, the
// first call asks for the picture and returns without finishing the drag; the second finds
// dropRetried_ set, finishes it and hands over its materials.
void BoxWindow::onDragDataReceived(GtkWidget* widget, GdkDragContext* context, gint, gint, GtkSelectionData* data,
                                   guint, guint time, gpointer self) {
  auto* box = static_cast<BoxWindow*>(self);
  std::vector<IncomingMaterial> materials = receivedMaterials(data, box->pictureName("Dropped picture"));
  // A browser's picture comes as its web address and as the picture itself:
  // without a local file among the addresses, the picture is what is kept.
  const GdkAtom picture = pictureTarget(offeredTargets(context));
  if (!box->dropRetried_ && !holdsFile(materials) && picture != GDK_NONE &&
      gtk_selection_data_get_target(data) != picture) {
    box->dropRetried_ = true;
    gtk_drag_get_data(widget, context, picture, time);
    return;
  }
  // The source is told first: copying a large drop in must not hold it up.
  gtk_drag_finish(context, materials.empty() ? FALSE : TRUE, FALSE, time);
  box->receive("drop", std::move(materials), CaptureOrigin::dragDrop, CaptureSource::manual);
}

gboolean BoxWindow::onKeyPress(GtkWidget*, GdkEventKey* event, gpointer data) {
  auto* self = static_cast<BoxWindow*>(data);
  const GdkModifierType modifiers = gtk_accelerator_get_default_mod_mask();
  // The mask drops Caps Lock and Num Lock from the state. The exact comparison lets Ctrl+Shift+V
  // and the like pass on to other handlers.
  if ((event->state & modifiers) != GDK_CONTROL_MASK) return FALSE;
  switch (gdk_keyval_to_lower(event->keyval)) {
    case GDK_KEY_v:
      // In an archive Ctrl+V is still taken as handled, but pastes nothing.
      if (!self->isArchive()) self->paste();
      return TRUE;
    case GDK_KEY_c:
      self->copyPointedCard();
      return TRUE;
    default:
      return FALSE;
  }
}

// Unlike collectClipboard, this reads with Takes::everything and Secrets::read, and as a manual
// source it gets a message when nothing was found.
void BoxWindow::paste() {
  trace("paste", Json::object());
  readClipboard(clipboard(), Takes::everything, Secrets::read, pictureName("Pasted picture"),
                [this](ClipboardRead read) {
                  receive("paste", std::move(read.materials), CaptureOrigin::clipboard, CaptureSource::manual);
                });
}

void BoxWindow::copyPointedCard() {
  // The hovered card comes first; without one, the card under the last known pointer position is
  // looked up. With neither, nothing is copied.
  std::optional<Uuid> id = scene_->pointer().hovered();
  if (!id && pointerAt_) id = scene_->cardAt(contentPoint(pointerAt_->x, pointerAt_->y));
  const BoxMaterial* material = id ? scene_->material(*id) : nullptr;
  if (material != nullptr) copyMaterial(*material);
}

void BoxWindow::setClipboardCollection(bool on) {
  if (preferences_.clipboardCollection == on) return;
  preferences_.clipboardCollection = on;
  collector_.reset();
  if (on && ownerChange_ == 0) {
    ownerChange_ = g_signal_connect(clipboard(), "owner-change", G_CALLBACK(onOwnerChange), this);
    // A read under way is not joined by a second one, since collectReading_ stands for a single
    // read.
    if (!collectReading_) collectClipboard(Reading::priming);
  } else if (!on && ownerChange_ != 0) {
    g_signal_handler_disconnect(clipboard(), ownerChange_);
    ownerChange_ = 0;
  }
  Json fields = Json::object();
  fields.set("on", on);
  trace("clipboard-collection", std::move(fields));
  savePreferences();
}

// A failed write is shown but not undone: the changed preference stays in force in memory.
void BoxWindow::savePreferences() {
  try {
    BoxSettings::writePreferences(preferences_);
  } catch (const Error& error) {
    showMessage(error.description());
  }
}

// Schedules a read instead of reading at once, so a burst of changes shares one timer.
// collectClipboard also calls it directly, with null for the two unused arguments.
void BoxWindow::onOwnerChange(GtkClipboard*, GdkEvent*, gpointer data) {
  auto* self = static_cast<BoxWindow*>(data);
  if (self->collectReading_) {
    self->changedWhileReading_ = true;
    return;
  }
  if (self->collectSource_ != 0) return;  // the read already due sees this change too
  const double now = monotonicSeconds();
  const double wait = std::max(0.0, self->collector_.readTime(now) - now);
  // Rounded up so that the timer does not fire before the collector's readTime: a wait of 0.2504
  // seconds becomes 251 ms. A time already past gives 0.
  self->collectSource_ = g_timeout_add(static_cast<guint>(std::ceil(wait * 1000)), onCollectDue, self);
}

gboolean BoxWindow::onCollectDue(gpointer data) {
  auto* self = static_cast<BoxWindow*>(data);
  self->collectSource_ = 0;
  self->collectClipboard();
  return G_SOURCE_REMOVE;
}

void BoxWindow::collectClipboard(Reading reading) {
  // While the box owns the clipboard, what is on it is the box's own copy.
  const bool own = ownsClipboard(clipboard());
  // Set before the read begins, so that a change during it is noted in changedWhileReading_ and
  // not given a timer of its own.
  collectReading_ = true;
  readClipboard(clipboard(), Takes::noFiles, Secrets::skip, pictureName("Clipboard picture"),
                [this, own, reading](ClipboardRead read) {
                  // Must be cleared before the calls to onOwnerChange below, which would otherwise
                  // only set the flag again.
                  collectReading_ = false;
                  // A timer or read left over from before collection was turned off ends here,
                  // with nothing taken.
                  if (!preferences_.clipboardCollection) return;
                  if (reading == Reading::priming) {
                    collector_.remember({read.target, read.data, own, read.secret});
                    trace("clipboard-primed", Json::object());
                    if (std::exchange(changedWhileReading_, false)) onOwnerChange(nullptr, nullptr, this);
                    return;
                  }
                  const double now = monotonicSeconds();
                  const ClipboardCollector::Verdict verdict =
                      read.target.empty() && !read.secret
                          ? ClipboardCollector::Verdict::empty
                          : collector_.consider({read.target, read.data, own, read.secret}, now);
                  Json fields = Json::object();
                  fields.set("verdict", verdictName(verdict));
                  fields.set("target", read.target);
                  trace("clipboard", std::move(fields));
                  if (verdict == ClipboardCollector::Verdict::collect) {
                    receive("clipboard", std::move(read.materials), CaptureOrigin::clipboard,
                            CaptureSource::automatic);
                  }
                  // Both cases need another read. Going through onOwnerChange makes it wait for
                  // the collector's readTime.
                  if (verdict == ClipboardCollector::Verdict::tooSoon || std::exchange(changedWhileReading_, false)) {
                    onOwnerChange(nullptr, nullptr, this);
                  }
                });
}

}  // namespace stowpad::box
