#pragma once

#include <functional>
#include <optional>
#include <string>

namespace qualmor {

// What decides GTK's backend, read before GTK opens its display.
struct DisplayEnvironment {
  std::optional<std::string> gdk_backend;  // the user's GDK_BACKEND
  bool wayland = false;                    // WAYLAND_DISPLAY names a compositor
  // Whether the Wayland compositor offers the layer shell; asked only when
  // the answer matters, since it means connecting to the compositor.
  std::function<bool()> offers_layer_shell;
};

// The backends GTK may open, in the order to try them, or nothing where the
// user's GDK_BACKEND decides. Native Wayland where the compositor offers the
// layer shell (the indicator can then sit at the screen edge); X11 (XWayland
// on other Wayland desktops) everywhere else, Wayland only as the fallback.
std::optional<std::string> choose_gdk_backends(const DisplayEnvironment& environment);

// Whether the desktop tiles its windows (sway, i3, Hyprland, river), told by
// the environment variables it sets for its programs (`env` reads one, empty
// when unset). A tiling desktop lets a window float only at a fixed size.
bool desktop_tiles_windows(const std::function<std::string(const char*)>& env);

// This process's environment variable, empty when unset.
std::string environment_variable(const char* name);

// The environment of this process, probing the compositor on demand.
DisplayEnvironment current_display_environment(std::function<bool()> offers_layer_shell);

}  // namespace qualmor
