#include "display/wayland.hpp"

#include <gdk/gdkwayland.h>
#include <glib-unix.h>
#include <wayland-client.h>

#include <cstring>

#include "display/loss.hpp"
#include "display/monitors.hpp"
#include "xdg-output-unstable-v1-client-protocol.h"

namespace qualmor {
namespace {

// GTK 3 binds wl_output at a version without names and keeps the xdg-output
// name to itself, so the program asks the compositor on a queue of its own:
// GTK's dispatching never sees these objects, and the answer is waited for
// without running anyone else's events.
struct XdgQuery {
  zxdg_output_manager_v1* manager = nullptr;
  std::string name;
};

void on_global(void* data, wl_registry* registry, uint32_t id, const char* interface,
               uint32_t version) {
  auto* query = static_cast<XdgQuery*>(data);
  // Names came with version 2.
  if (std::strcmp(interface, zxdg_output_manager_v1_interface.name) == 0 && version >= 2) {
    query->manager = static_cast<zxdg_output_manager_v1*>(
        wl_registry_bind(registry, id, &zxdg_output_manager_v1_interface, 2));
  }
}
void on_global_remove(void*, wl_registry*, uint32_t) {}
const wl_registry_listener kRegistryListener{on_global, on_global_remove};

void ignore_position(void*, zxdg_output_v1*, int32_t, int32_t) {}
void ignore_done(void*, zxdg_output_v1*) {}
void on_name(void* data, zxdg_output_v1*, const char* name) {
  static_cast<XdgQuery*>(data)->name = name ? name : "";
}
void ignore_description(void*, zxdg_output_v1*, const char*) {}
const zxdg_output_v1_listener kOutputListener{ignore_position, ignore_position, ignore_done,
                                              on_name, ignore_description};

}  // namespace

std::string wayland_output_name(GdkMonitor* monitor) {
  wl_display* display = gdk_wayland_display_get_wl_display(gdk_monitor_get_display(monitor));
  wl_output* output = gdk_wayland_monitor_get_wl_output(monitor);
  if (!display || !output) return "";
  wl_event_queue* queue = wl_display_create_queue(display);
  auto* wrapped = static_cast<wl_display*>(wl_proxy_create_wrapper(display));
  wl_proxy_set_queue(reinterpret_cast<wl_proxy*>(wrapped), queue);
  XdgQuery query;
  wl_registry* registry = wl_display_get_registry(wrapped);
  wl_registry_add_listener(registry, &kRegistryListener, &query);
  wl_display_roundtrip_queue(display, queue);
  if (query.manager) {
    // Made through the manager, the new object answers on the manager's queue.
    zxdg_output_v1* xdg = zxdg_output_manager_v1_get_xdg_output(query.manager, output);
    zxdg_output_v1_add_listener(xdg, &kOutputListener, &query);
    wl_display_roundtrip_queue(display, queue);
    zxdg_output_v1_destroy(xdg);
    zxdg_output_manager_v1_destroy(query.manager);
  }
  wl_registry_destroy(registry);
  wl_proxy_wrapper_destroy(wrapped);
  wl_event_queue_destroy(queue);
  return query.name;
}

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

void WaylandDisplay::present(GtkWindow* window, const UserActivation& activation) {
  // The compositor raises a window for a token it issued; GDK hands the
  // token on with the next focus request. (This module also serves a display
  // no module knows, which takes no token.)
  GdkDisplay* display = gtk_widget_get_display(GTK_WIDGET(window));
  if (GDK_IS_WAYLAND_DISPLAY(display) && !activation.token.empty()) {
    gdk_wayland_display_set_startup_notification_id(display, activation.token.c_str());
  }
  gtk_window_present_with_time(window, activation.time);
}

void watch_wayland_connection(GdkDisplay* display) {
  // GDK ends the process when its event source fails to read a compositor
  // that hung up; a watch of higher priority on the same socket is
  // dispatched before it.
  const int fd = wl_display_get_fd(gdk_wayland_display_get_wl_display(display));
  g_unix_fd_add_full(
      G_PRIORITY_HIGH, fd, static_cast<GIOCondition>(G_IO_HUP | G_IO_ERR),
      [](gint, GIOCondition, gpointer) -> gboolean { display_connection_lost(); }, nullptr,
      nullptr);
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
    },
    wayland_output_name, watch_wayland_connection};

}  // namespace qualmor
