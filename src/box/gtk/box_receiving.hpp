// What other applications hand to the box, by a drop or through the
// clipboard: which of the offered targets the box takes, and the materials in
// the data of that target (box_transfer.hpp is the other way). Files come as
// text/uri-list or the file managers' copied-files (local file: URIs are files,
// other URIs links), pictures as their image type, texts in any text target.
// GTK main thread only.
#pragma once

#include <gtk/gtk.h>

#include <functional>
#include <string>
#include <vector>

#include "incoming_material.hpp"

namespace stowpad::box {

// The clipboard target of a password manager's hint ("secret" marks a password).
inline constexpr const char* kPasswordHintTarget = "x-kde-passwordManagerHint";

enum class Takes { everything, noFiles };
// Whether content marked secret is read (a paste the user asked for) or left unread.
enum class Secrets { read, skip };

// The target to read of `offered`: files first, then pictures, then text;
// GDK_NONE when nothing offered is taken.
GdkAtom chosenTarget(const std::vector<GdkAtom>& offered, Takes takes = Takes::everything);
// Whether `offered` holds a picture target the box takes (the first such target).
GdkAtom pictureTarget(const std::vector<GdkAtom>& offered);

// The materials in `data`; `pictureName` names a picture (its extension is
// added). Empty when the data is empty or not readable as its target.
std::vector<IncomingMaterial> receivedMaterials(GtkSelectionData* data, const std::string& pictureName);

// The targets a drop may offer that the box takes, in its order of choice.
GtkTargetList* droppedTargets();

// One reading of the clipboard: the materials and what they were read from.
struct ClipboardRead {
  std::vector<IncomingMaterial> materials;
  std::string target;  // the target read; empty when nothing was taken
  std::string data;    // its bytes
  bool secret = false;  // a password manager marked the content secret
};
// Reads the clipboard's targets, its password hint when offered and secrets
// are skipped, then the chosen target (not a secret's); `done` is called once
// on the main loop with what was read.
void readClipboard(GtkClipboard* clipboard, Takes takes, Secrets secrets, const std::string& pictureName,
                   std::function<void(ClipboardRead)> done);

// The host name file: URIs of this machine may carry.
std::string localHostName();

}  // namespace stowpad::box
