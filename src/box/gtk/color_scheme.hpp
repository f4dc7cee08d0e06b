// The desktop's light or dark preference for the box's menus and dialogs: the
// Settings portal's org.freedesktop.appearance color-scheme (1 asks for dark,
// 2 for light), read once at start and followed when it changes. Without a
// session bus or portal GTK's own setting stays as it is.
// GTK main thread only.
#pragma once

namespace stowpad::box {

void followColorScheme();

}  // namespace stowpad::box
