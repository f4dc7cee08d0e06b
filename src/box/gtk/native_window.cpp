/*
 * Looks up the X11 id behind a widget's GdkWindow at call time, giving 0 wherever GDK has none.
 */
#include "native_window.hpp"

#ifdef GDK_WINDOWING_X11
#include <gdk/gdkx.h>
#endif

namespace stowpad::box {

unsigned long x11WindowId([[maybe_unused]] GtkWidget* widget) {
#ifdef GDK_WINDOWING_X11
  GdkWindow* native = gtk_widget_get_window(widget);
  if (native != nullptr && GDK_IS_X11_WINDOW(native)) return gdk_x11_window_get_xid(native);
#endif
  return 0;
}

}  // namespace stowpad::box
