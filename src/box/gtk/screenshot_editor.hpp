// ScreenshotEditor: captures the screen and lets the user pick the part to
// keep. On X11 it reads the root window; elsewhere (Wayland) it asks the
// desktop's screenshot portal (org.freedesktop.portal.Screenshot). The shot is
// shown in a window the size of the screen, made so by its own size and
// place (a full-screen request alone needs a window manager), with the
// selection of ScreenshotSelection over it: drag to select, drag inside to
// move, drag an edge to resize; Return keeps the selection (the whole screen
// when nothing is selected) as PNG bytes, Escape cancels.
// GTK main thread only.
#pragma once

#include <gtk/gtk.h>

#include <functional>
#include <optional>
#include <string>

namespace stowpad::box {

namespace ScreenshotEditor {

// What became of a screenshot: the PNG of the selection, or nothing when it
// was cancelled or failed (`failure` then says why; empty for a cancel).
struct Outcome {
  std::optional<std::string> png;
  std::string failure;
};
using Done = std::function<void(Outcome)>;
// Told of the editor's window once it is shown (its X11 id, 0 elsewhere) and of
// the selection in image pixels when it is kept.
using Shown = std::function<void(unsigned long window, int width, int height)>;

// Captures the screen of `display` and opens the editor; `done` is called
// once, on the main loop.
void start(GdkDisplay* display, Shown shown, Done done);

}  // namespace ScreenshotEditor
}  // namespace stowpad::box
