// What a card hands to other applications, by drag and drop or through the
// clipboard: a text or link card offers its text (text/plain and GTK's other
// text targets); a card with a stored file offers the file (text/uri-list, the
// file managers' copied-files target, and the file's URI as text), and a
// picture also itself as image/png.
// GTK main thread only.
#pragma once

#include <gtk/gtk.h>

#include <string>

#include "box_material.hpp"

namespace stowpad::box {

// The targets `material` offers; null when it has nothing to hand over (a
// file card whose stored file could not be found). The caller unrefs it.
GtkTargetList* transferTargets(const BoxMaterial& material);

// Fills `data` with `material` in the target `info` of transferTargets().
void fillTransfer(GtkSelectionData* data, guint info, const BoxMaterial& material);

// Puts `material` on the display's clipboard with every target it offers;
// false when it has nothing to hand over.
bool copyToClipboard(GtkClipboard* clipboard, const BoxMaterial& material);
// Whether what is on `clipboard` is the box's own copy.
bool ownsClipboard(GtkClipboard* clipboard);

// The file: URI of an absolute path.
std::string fileUri(const std::string& path);

}  // namespace stowpad::box
