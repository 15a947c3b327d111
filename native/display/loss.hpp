#pragma once

#include <functional>

namespace qualmor {

// Runs `on_lost` when the connection to the display breaks (the X server or
// the Wayland compositor went away, as when the session ends at logout), then
// ends the process with status 0. Left to itself GTK ends the process on the
// spot, and what is under way (a helper's open connection) would be recorded
// only as of the last time it was noted. Call once the display is open.
void on_display_lost(std::function<void()> on_lost);

// For the display modules, which each notice the break their own way: the
// connection to the display broke. Reports it once and ends the process.
[[noreturn]] void display_connection_lost();

}  // namespace qualmor
