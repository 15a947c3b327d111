#pragma once

#include <gtk/gtk.h>

namespace qualmor {

// A GtkApplication that carries the user's activation from a second launch to
// the running instance. The launching process adds its startup id
// (DESKTOP_STARTUP_ID) and its activation token (XDG_ACTIVATION_TOKEN) to
// what it sends: GTK forwards them only once it has been initialised, which a
// process that only hands over never is. The running instance notes what it
// receives for the next window it brings forward.
GtkApplication* create_desktop_application(const char* id, GApplicationFlags flags);

}  // namespace qualmor
