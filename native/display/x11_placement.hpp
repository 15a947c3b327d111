#pragma once

#include <gtk/gtk.h>

namespace qualmor {

// Asks the window manager for a shown X11 window's position and size in one
// request, and checks once requests have paused that the window is there,
// asking again a few times if it is not: window managers (KWin) can leave a
// window where an earlier request of a quick series put it.
void place_exactly(GtkWindow* window, const GdkRectangle& place);

// The same for a window not shown yet, once it is: mapped anew, a window
// that was larger before (an open panel hidden) can come back where it last
// was, whatever position it asked for meanwhile.
void place_when_mapped(GtkWindow* window, const GdkRectangle& place);

}  // namespace qualmor
