#include "display/wayland.hpp"

#include <gdk/gdkwayland.h>

#include "display/monitors.hpp"

namespace qualmor {

DisplaySupport WaylandDisplay::support() const {
  return DisplaySupport{false, false};
}

void WaylandDisplay::prepare(GtkWindow* window, const WindowConfig& config) {
  if (config.decorations) return;
  // A window without decorations says so once it has a surface: compositors
  // that draw title bars (sway) otherwise give it one.
  g_signal_connect(window, "realize", G_CALLBACK(+[](GtkWidget* widget, gpointer) {
                     gdk_wayland_window_announce_csd(gtk_widget_get_window(widget));
                   }),
                   nullptr);
}

Status WaylandDisplay::pin_to_edge(GtkWindow*, SizeHints&, const EdgePin&) {
  return no_edge_panels();
}

void WaylandDisplay::minimize(GtkWindow*) {
  // A minimised window would be out of view with nothing to say so: the
  // program could no longer tell whether the user sees main. It stays.
}

std::optional<Monitor> WaylandDisplay::monitor_of(GtkWindow* window) const {
  // A Wayland client never learns where its window is, only which outputs
  // show it: GDK follows the surface's enter and leave events.
  GtkWidget* widget = GTK_WIDGET(window);
  if (!gtk_widget_get_mapped(widget)) return std::nullopt;
  return display_monitor_of(gdk_display_get_monitor_at_window(gtk_widget_get_display(widget),
                                                              gtk_widget_get_window(widget)));
}

const DisplayModule kWaylandDisplay{
    "wayland",
    [](GdkDisplay* display) { return static_cast<bool>(GDK_IS_WAYLAND_DISPLAY(display)); },
    [](GdkDisplay*) -> std::unique_ptr<DisplaySystem> {
      return std::make_unique<WaylandDisplay>();
    }};

}  // namespace qualmor
