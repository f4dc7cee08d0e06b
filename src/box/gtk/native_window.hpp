// The X11 id of a widget's window, for the box's trace (tests find windows by it).
// GTK main thread only.
#pragma once

#include <gtk/gtk.h>

namespace stowpad::box {

// 0 when the widget has no window yet or the display is not X11.
unsigned long x11WindowId(GtkWidget* widget);

}  // namespace stowpad::box
