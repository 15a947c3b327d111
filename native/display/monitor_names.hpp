#pragma once

#include <gdk/gdk.h>

#include <string>

namespace qualmor {

// What the display system names a monitor's output ("DP-1", "HDMI-A-2",
// "HEADLESS-1"): the RandR output on X11, the xdg-output name on Wayland.
// Unlike its rectangle, the name stays the monitor's own while monitors are
// added, removed and rearranged. Empty where the display tells none.
std::string monitor_connector(GdkMonitor* monitor);

}  // namespace qualmor
