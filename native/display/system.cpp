/*
 * Picks the backends before GTK opens its display, then matches the opened display against the
 * modules to create the system that handles its windows.
 */
#include "display/system.hpp"

#include "display/choice.hpp"
#include "display/wayland_probe.hpp"

namespace qualmor {

const DisplayModule* display_module(GdkDisplay* display) {
  // The most capable first: a Wayland display with the layer shell is also
  // a Wayland display.
  for (const DisplayModule* module : {&kLayerShellDisplay, &kWaylandDisplay, &kX11Display}) {
    if (display && module->is_supported(display)) return module;
  }
  return nullptr;
}

std::unique_ptr<DisplaySystem> open_display_system() {
  GdkDisplay* display = gdk_display_get_default();
  const DisplayModule* module = display_module(display);
  // A null display matches no module and lands on the Wayland one, whose create ignores its
  // argument.
  return (module ? module : &kWaylandDisplay)->create(display);
}

void choose_display_backend() {
  const auto backends = choose_gdk_backends(
      current_display_environment([] { return wayland_offers_global("zwlr_layer_shell_v1"); }));
  if (backends) gdk_set_allowed_backends(backends->c_str());
}

WindowConfig fit_to_desktop(WindowConfig config) {
  // Only ever turns resizing off; elsewhere the config's own setting stands.
  if (desktop_tiles_windows(environment_variable)) config.resizable = false;
  return config;
}

Error no_edge_panels() {
  return Error{"this display keeps no windows at the screen edge"};
}

}  // namespace qualmor
