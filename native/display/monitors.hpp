#pragma once

#include <gdk/gdk.h>

#include <optional>
#include <vector>

#include "core/window_facility.hpp"

namespace qualmor {

// The default display's monitors as the window facility reports them, in
// physical pixels.
std::vector<Monitor> display_monitors();
std::optional<Monitor> display_primary_monitor();
// The monitor holding a point in logical pixels, if any.
std::optional<Monitor> display_monitor_at(int x, int y);

// The record of a display's monitor, if any.
std::optional<Monitor> display_monitor_of(GdkMonitor* monitor);

// The display's monitor a record was made of, if it is still there.
GdkMonitor* display_gdk_monitor(const Monitor& record);

}  // namespace qualmor
