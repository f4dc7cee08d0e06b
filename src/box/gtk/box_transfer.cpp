/*
 * Offers a material to other applications and produces its bytes only when one of them asks.
 * transferTargets lists the formats with an info number each, and fillTransfer answers a request
 * by that number, so the two must agree. copyToClipboard ties both to the GTK clipboard through an
 * owner object that carries a copy of the material, so the card itself may change or go after the
 * copy.
 */
#include "box_transfer.hpp"

namespace stowpad::box {
namespace {

// The target infos of transferTargets(); text targets take kText.
enum TransferInfo : guint { kText = 0, kUriList = 1, kCopiedFiles = 2, kPng = 3 };

bool isTextual(const BoxMaterial& material) {
  return material.category == CaptureCategory::text || material.category == CaptureCategory::link;
}

bool isPictureCard(const BoxMaterial& material) {
  return material.category == CaptureCategory::image || material.category == CaptureCategory::screenshot;
}

// The picture as PNG bytes: a PNG file as it is stored, any other picture
// converted; empty when it cannot be read.
std::string pngOf(const std::string& path) {
  // The length test keeps size() - 4 from wrapping round on short paths. The extension alone
  // decides, in either case: "a.PNG" is handed over byte for byte without being decoded.
  const std::string_view name(path);
  if (name.size() > 4 && g_ascii_strcasecmp(path.c_str() + path.size() - 4, ".png") == 0) {
    gchar* bytes = nullptr;
    gsize length = 0;
    std::string out;
    // Assigned by length, as PNG data holds NUL bytes. On failure `bytes` stays null, which g_free
    // accepts.
    if (g_file_get_contents(path.c_str(), &bytes, &length, nullptr)) out.assign(bytes, length);
    g_free(bytes);
    return out;
  }
  GdkPixbuf* picture = gdk_pixbuf_new_from_file(path.c_str(), nullptr);
  if (picture == nullptr) return {};
  gchar* buffer = nullptr;
  gsize length = 0;
  std::string out;
  if (gdk_pixbuf_save_to_buffer(picture, &buffer, &length, "png", nullptr, nullptr)) out.assign(buffer, length);
  g_free(buffer);
  g_object_unref(picture);
  return out;
}

}  // namespace

std::string fileUri(const std::string& path) {
  gchar* uri = g_filename_to_uri(path.c_str(), nullptr, nullptr);
  std::string out = uri != nullptr ? uri : path;
  g_free(uri);
  return out;
}

// The order of adding is the order offered, so a file comes before its URI as text, which is added
// last.
GtkTargetList* transferTargets(const BoxMaterial& material) {
  if (isTextual(material)) {
    GtkTargetList* targets = gtk_target_list_new(nullptr, 0);
    gtk_target_list_add_text_targets(targets, kText);
    return targets;
  }
  if (material.storedPath.empty()) return nullptr;
  GtkTargetList* targets = gtk_target_list_new(nullptr, 0);
  gtk_target_list_add(targets, gdk_atom_intern_static_string("text/uri-list"), 0, kUriList);
  gtk_target_list_add(targets, gdk_atom_intern_static_string("x-special/gnome-copied-files"), 0, kCopiedFiles);
  // A picture goes to image editors as the picture itself.
  if (isPictureCard(material)) gtk_target_list_add(targets, gdk_atom_intern_static_string("image/png"), 0, kPng);
  gtk_target_list_add_text_targets(targets, kText);
  return targets;
}

void fillTransfer(GtkSelectionData* data, guint info, const BoxMaterial& material) {
  // Textual cards offer text targets only, so `info` is not looked at.
  if (isTextual(material)) {
    gtk_selection_data_set_text(data, material.text.c_str(), static_cast<gint>(material.text.size()));
    return;
  }
  const std::string uri = fileUri(material.storedPath);
  switch (info) {
    case kUriList: {
      // RFC 2483: one URI per line, each ended by CR LF.
      const std::string list = uri + "\r\n";
      // The 8 is the number of bits per unit, which makes the length a count of bytes.
      gtk_selection_data_set(data, gtk_selection_data_get_target(data), 8,
                             reinterpret_cast<const guchar*>(list.data()), static_cast<gint>(list.size()));
      return;
    }
    case kCopiedFiles: {
      const std::string copied = "copy\n" + uri;
      gtk_selection_data_set(data, gtk_selection_data_get_target(data), 8,
                             reinterpret_cast<const guchar*>(copied.data()), static_cast<gint>(copied.size()));
      return;
    }
    case kPng: {
      const std::string png = pngOf(material.storedPath);
      gtk_selection_data_set(data, gtk_selection_data_get_target(data), 8,
                             reinterpret_cast<const guchar*>(png.data()), static_cast<gint>(png.size()));
      return;
    }
    default:
      // Text targets (kText) land here: a stored file pasted as text gives its URI.
      gtk_selection_data_set_text(data, uri.c_str(), static_cast<gint>(uri.size()));
  }
}

// Claims the clipboard without handing over data yet; the first callback fills in whichever target
// is asked for.
bool copyToClipboard(GtkClipboard* clipboard, const BoxMaterial& material) {
  GtkTargetList* targets = transferTargets(material);
  if (targets == nullptr) return false;
  gint count = 0;
  // The table is a separate array with its own names, so the list can be released right away.
  GtkTargetEntry* entries = gtk_target_table_new_from_list(targets, &count);
  gtk_target_list_unref(targets);
  // The clipboard's owner holds its copy of the material until another owner
  // takes over; while it does, gtk_clipboard_get_owner() names it (the box's
  // own copy, see ownsClipboard).
  GObject* owner = G_OBJECT(g_object_new(G_TYPE_OBJECT, nullptr));
  g_object_set_data_full(owner, "stowpad-material", new BoxMaterial(material),
                         +[](gpointer held) { delete static_cast<BoxMaterial*>(held); });
  // On success the clear callback drops the owner's only reference once the clipboard changes
  // hands, and that deletes the material's copy. On failure GTK calls neither callback, so the
  // reference is dropped below.
  const gboolean taken = gtk_clipboard_set_with_owner(
      clipboard, entries, static_cast<guint>(count),
      +[](GtkClipboard*, GtkSelectionData* data, guint info, gpointer held) {
        const auto* copied = static_cast<const BoxMaterial*>(g_object_get_data(G_OBJECT(held), "stowpad-material"));
        fillTransfer(data, info, *copied);
      },
      +[](GtkClipboard*, gpointer held) { g_object_unref(held); }, owner);
  gtk_target_table_free(entries, count);
  if (!taken) g_object_unref(owner);
  return taken != FALSE;
}

// GTK knows an owner object only for content set inside this process; content from another
// application gives null.
bool ownsClipboard(GtkClipboard* clipboard) { return gtk_clipboard_get_owner(clipboard) != nullptr; }

}  // namespace stowpad::box
