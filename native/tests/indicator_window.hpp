#pragma once

#include <gtk/gtk.h>

#include <cstdint>
#include <string>

#include "display/monitors.hpp"
#include "display/system.hpp"
#include "own_sway.hpp"
#include "shell/window_settings.hpp"

// The connected indicator as the layer-shell suites make it: a transparent
// window whose page is a plain widget, all magenta for the screenshots.
namespace qualmor {

constexpr std::uint32_t kMagenta = 0xff00ff;

// A window made as the program makes its indicator (320 × 130, without
// decorations, an edge panel) and prepared by `display`; `hints` gets its size hints.
inline GtkWindow* make_indicator(DisplaySystem& display, SizeHints& hints) {
  GtkWindow* window = GTK_WINDOW(gtk_window_new(GTK_WINDOW_TOPLEVEL));
  gtk_widget_set_visual(GTK_WIDGET(window),
                        gdk_screen_get_rgba_visual(gtk_widget_get_screen(GTK_WIDGET(window))));
  gtk_widget_set_app_paintable(GTK_WIDGET(window), TRUE);
  WindowConfig config;
  config.width = 320;
  config.height = 130;
  config.decorations = false;
  config.focusable = false;
  config.edge_panel = true;
  hints = apply_window_settings(window, config);
  display.prepare(window, config);
  GtkWidget* page = gtk_drawing_area_new();
  paint(page, kMagenta);
  gtk_container_add(GTK_CONTAINER(window), page);
  gtk_widget_show(page);
  return window;
}

// The display's monitor of an output, by its name; an empty record if none.
inline Monitor monitor_named(const std::string& connector) {
  for (const Monitor& m : display_monitors())
    if (m.connector == connector) return m;
  return Monitor{};
}

}  // namespace qualmor
