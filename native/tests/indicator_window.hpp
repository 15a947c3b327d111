#pragma once

#include <gtk/gtk.h>

#include <cstdint>
#include <string>

#include "display/monitors.hpp"
#include "display/system.hpp"
#include "own_sway.hpp"
#include "shell/window_settings.hpp"

// The connected indicator as the layer-shell suites make it: a plain window in
// its stead, all magenta for the screenshots.
namespace qualmor {

constexpr std::uint32_t kMagenta = 0xff00ff;

// A window made as the program makes its indicator (320 × 130, without
// decorations, an edge panel) and prepared by `display`; `hints` gets its size hints.
inline GtkWindow* make_indicator(DisplaySystem& display, SizeHints& hints) {
  GtkWindow* window = GTK_WINDOW(gtk_window_new(GTK_WINDOW_TOPLEVEL));
  paint(window, kMagenta);
  WindowConfig config;
  config.width = 320;
  config.height = 130;
  config.decorations = false;
  config.focusable = false;
  config.edge_panel = true;
  hints = apply_window_settings(window, config);
  display.prepare(window, config);
  return window;
}

// The display's monitor of an output, by its name; an empty record if none.
inline Monitor monitor_named(const std::string& connector) {
  for (const Monitor& m : display_monitors())
    if (m.connector == connector) return m;
  return Monitor{};
}

}  // namespace qualmor
