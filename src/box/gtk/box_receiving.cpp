/*
 * Picks one target out of those another application offers and turns its bytes into materials. A
 * clipboard read is a chain of asynchronous GTK requests: the list of targets, then the password
 * hint if it matters, then the content. One heap-allocated Reading travels down that chain, owned
 * by one step at a time, and the step that ends the chain calls its `done`. What is read ends in
 * receivedMaterials, which goes by the name of the target the data came in.
 */
#include "box_receiving.hpp"

#include <algorithm>
#include <memory>

namespace stowpad::box {
namespace {

// The order is the order of preference: a source that offers both targets is read through the
// first.
constexpr const char* kFileTargets[] = {"x-special/gnome-copied-files", "text/uri-list"};
constexpr const char* kPictureTargets[] = {"image/png", "image/jpeg", "image/gif", "image/webp",
                                           "image/tiff", "image/bmp", "image/avif"};
// Text targets whose bytes are UTF-8 as they come; the others go through GTK's conversion.
constexpr const char* kUtf8Targets[] = {"UTF8_STRING", "text/plain;charset=utf-8", "text/plain"};

std::string atomName(GdkAtom atom) {
  gchar* name = gdk_atom_name(atom);
  std::string out = name != nullptr ? name : "";
  g_free(name);
  return out;
}

// The outer loop runs over `names`, so our order decides and not the source's: image/jpeg and
// image/png offered in that order still give image/png. Atoms are interned, so comparing them
// compares the names.
GdkAtom firstOffered(const std::vector<GdkAtom>& offered, const char* const* names, std::size_t count) {
  for (std::size_t i = 0; i < count; ++i) {
    const GdkAtom wanted = gdk_atom_intern_static_string(names[i]);
    for (const GdkAtom atom : offered) {
      if (atom == wanted) return atom;
    }
  }
  return GDK_NONE;
}

// Copies by length, so NUL bytes inside a picture survive. GTK reports a negative length for a
// failed transfer, which gives an empty string here.
std::string bytesOf(GtkSelectionData* data) {
  gint length = 0;
  const guchar* bytes = gtk_selection_data_get_data_with_length(data, &length);
  if (bytes == nullptr || length <= 0) return {};
  return std::string(reinterpret_cast<const char*>(bytes), static_cast<std::size_t>(length));
}

std::string textOf(GtkSelectionData* data, const std::string& target) {
  for (const char* name : kUtf8Targets) {
    if (target != name) continue;
    std::string bytes = bytesOf(data);
    // Some sources end a text with a NUL.
    while (!bytes.empty() && bytes.back() == '\0') bytes.pop_back();
    // With an explicit length g_utf8_validate rejects NUL bytes, which is why the trailing ones go
    // first. Bytes that are not UTF-8 give an empty text; GTK's conversion is not tried for these
    // targets.
    if (g_utf8_validate(bytes.data(), static_cast<gssize>(bytes.size()), nullptr)) return bytes;
    return {};
  }
  guchar* text = gtk_selection_data_get_text(data);
  std::string out = text != nullptr ? reinterpret_cast<const char*>(text) : "";
  g_free(text);
  return out;
}

struct Reading {
  GtkClipboard* clipboard;
  Takes takes;
  Secrets secrets;
  std::string pictureName;
  std::function<void(ClipboardRead)> done;
  ClipboardRead read;
};

// Takes over the reading and sees that `done` is called: at once when there is no target,
// otherwise from the content callback.
void readChosen(std::unique_ptr<Reading> reading, GdkAtom target) {
  if (target == GDK_NONE) {
    reading->done(std::move(reading->read));
    return;
  }
  // Copied out beforehand: release() empties `reading` within the same argument list, whose order
  // of evaluation is not fixed.
  GtkClipboard* clipboard = reading->clipboard;
  gtk_clipboard_request_contents(
      clipboard, target,
      +[](GtkClipboard*, GtkSelectionData* data, gpointer held) {
        std::unique_ptr<Reading> answered(static_cast<Reading*>(held));
        // A negative length means the transfer failed, and `target` then stays empty. Length 0 is
        // an answer: the target is recorded with no data and no materials.
        if (data != nullptr && gtk_selection_data_get_length(data) >= 0) {
          answered->read.target = atomName(gtk_selection_data_get_target(data));
          answered->read.data = bytesOf(data);
          answered->read.materials = receivedMaterials(data, answered->pictureName);
        }
        answered->done(std::move(answered->read));
      },
      reading.release());
}

}  // namespace

GdkAtom pictureTarget(const std::vector<GdkAtom>& offered) {
  return firstOffered(offered, kPictureTargets, std::size(kPictureTargets));
}

// Files settle the matter before anything else is looked at: text/plain offered beside
// text/uri-list gives GDK_NONE under Takes::noFiles, not the text.
GdkAtom chosenTarget(const std::vector<GdkAtom>& offered, Takes takes) {
  if (const GdkAtom files = firstOffered(offered, kFileTargets, std::size(kFileTargets)); files != GDK_NONE) {
    // Copied files are never collected (as texts of their paths either).
    return takes == Takes::everything ? files : GDK_NONE;
  }
  if (const GdkAtom picture = pictureTarget(offered); picture != GDK_NONE) return picture;
  if (const GdkAtom utf8 = firstOffered(offered, kUtf8Targets, std::size(kUtf8Targets)); utf8 != GDK_NONE) return utf8;
  // Asks about the whole list first, then about one atom at a time to find which of them is the
  // text target.
  if (gtk_targets_include_text(const_cast<GdkAtom*>(offered.data()), static_cast<gint>(offered.size()))) {
    for (const GdkAtom atom : offered) {
      if (gtk_targets_include_text(const_cast<GdkAtom*>(&atom), 1)) return atom;
    }
  }
  return GDK_NONE;
}

std::string localHostName() {
  const gchar* name = g_get_host_name();
  return name != nullptr ? name : "";
}

std::vector<IncomingMaterial> receivedMaterials(GtkSelectionData* data, const std::string& pictureName) {
  if (data == nullptr || gtk_selection_data_get_length(data) <= 0) return {};
  const std::string target = atomName(gtk_selection_data_get_target(data));
  if (target == "text/uri-list") return parseUriList(bytesOf(data), localHostName());
  if (target == "x-special/gnome-copied-files") return parseCopiedFiles(bytesOf(data), localHostName());
  if (const std::optional<std::string> extension = pictureExtension(target)) {
    return {IncomingMaterial::picture(bytesOf(data), *extension, pictureName + "." + *extension)};
  }
  std::string text = textOf(data, target);
  // Text of nothing but white space makes no card; other text keeps its leading and trailing
  // space.
  if (text.find_first_not_of(" \t\r\n") == std::string::npos) return {};
  return {IncomingMaterial::text(std::move(text))};
}

// Every target has info 0, since receivedMaterials tells them apart by the target's name. The
// caller owns the returned reference.
GtkTargetList* droppedTargets() {
  GtkTargetList* targets = gtk_target_list_new(nullptr, 0);
  gtk_target_list_add(targets, gdk_atom_intern_static_string("text/uri-list"), 0, 0);
  for (const char* name : kPictureTargets) gtk_target_list_add(targets, gdk_atom_intern_static_string(name), 0, 0);
  for (const char* name : kUtf8Targets) gtk_target_list_add(targets, gdk_atom_intern_static_string(name), 0, 0);
  gtk_target_list_add_text_targets(targets, 0);
  return targets;
}

void readClipboard(GtkClipboard* clipboard, Takes takes, Secrets secrets, const std::string& pictureName,
                   std::function<void(ClipboardRead)> done) {
  // A raw pointer because GTK carries only a gpointer; the callback puts it back into a unique_ptr
  // first thing, so each way out frees it.
  auto* reading = new Reading{clipboard, takes, secrets, pictureName, std::move(done), {}};
  gtk_clipboard_request_targets(
      clipboard,
      +[](GtkClipboard* board, GdkAtom* atoms, gint count, gpointer held) {
        std::unique_ptr<Reading> listed(static_cast<Reading*>(held));
        // GTK passes a count of -1 when the targets could not be had; clamped to 0 it makes an
        // empty list, which ends in GDK_NONE.
        const std::vector<GdkAtom> offered(atoms, atoms + std::max(count, 0));
        const GdkAtom target = chosenTarget(offered, listed->takes);
        const GdkAtom hint = gdk_atom_intern_static_string(kPasswordHintTarget);
        if (target == GDK_NONE || listed->secrets == Secrets::read ||
            std::find(offered.begin(), offered.end(), hint) == offered.end()) {
          readChosen(std::move(listed), target);
          return;
        }
        // The hint is read before the content: a secret is never read at all.
        listed->read.target = atomName(target);
        gtk_clipboard_request_contents(
            board, hint,
            +[](GtkClipboard*, GtkSelectionData* data, gpointer kept) {
              std::unique_ptr<Reading> hinted(static_cast<Reading*>(kept));
              const std::string value = data != nullptr ? bytesOf(data) : std::string();
              // A prefix test, so "secret" followed by a newline or a NUL still counts. The
              // target's name stays in the result while its data is empty.
              if (value.rfind("secret", 0) == 0) {
                hinted->read.secret = true;
                hinted->done(std::move(hinted->read));
                return;
              }
              // The chosen target crossed the hint request as its name; interning that gives the
              // same atom again. The name is cleared so that a failed content read does not report
              // a target.
              const GdkAtom chosen = gdk_atom_intern(hinted->read.target.c_str(), FALSE);
              hinted->read.target.clear();
              readChosen(std::move(hinted), chosen);
            },
            listed.release());
      },
      reading);
}

}  // namespace stowpad::box
