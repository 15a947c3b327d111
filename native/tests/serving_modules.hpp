#pragma once

#include <gdk/gdk.h>

#include <string>

#include "display/system.hpp"

namespace qualmor {

// The names of the display modules that serve the default display, most
// capable first ("wayland-layer-shell wayland").
inline std::string serving_modules() {
  GdkDisplay* display = gdk_display_get_default();
  std::string names;
  for (const DisplayModule* module : {&kLayerShellDisplay, &kWaylandDisplay, &kX11Display}) {
    if (!module->is_supported(display)) continue;
    names += (names.empty() ? "" : " ") + std::string(module->name);
  }
  return names;
}

}  // namespace qualmor
