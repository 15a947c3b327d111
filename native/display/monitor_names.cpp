#include "display/monitor_names.hpp"

#include <gdk/gdkwayland.h>
#include <wayland-client.h>

#include <cstring>

#include "xdg-output-unstable-v1-client-protocol.h"
// After the program's own headers: Xlib defines Status and others as macros.
#include <X11/extensions/Xrandr.h>
#include <gdk/gdkx.h>
#undef Status

namespace qualmor {
namespace {

constexpr const char* kNameKey = "qualmor-connector";

std::string x11_output_name(GdkMonitor* monitor) {
  GdkDisplay* display = gdk_monitor_get_display(monitor);
  Display* xdisplay = gdk_x11_display_get_xdisplay(display);
  const RROutput output = gdk_x11_monitor_get_output(monitor);
  if (!output) return "";
  gdk_x11_display_error_trap_push(display);
  XRRScreenResources* resources =
      XRRGetScreenResourcesCurrent(xdisplay, DefaultRootWindow(xdisplay));
  XRROutputInfo* info = resources ? XRRGetOutputInfo(xdisplay, resources, output) : nullptr;
  std::string name = info ? std::string(info->name, info->nameLen) : "";
  if (info) XRRFreeOutputInfo(info);
  if (resources) XRRFreeScreenResources(resources);
  gdk_x11_display_error_trap_pop_ignored(display);
  return name;
}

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

}  // namespace

std::string monitor_connector(GdkMonitor* monitor) {
  if (!monitor) return "";
  // An output keeps its name for as long as GDK keeps its monitor: asked once,
  // also when it has none (a compositor without xdg-output names), as the
  // question costs round trips and a pin asks it for every monitor.
  if (auto* known = static_cast<const char*>(g_object_get_data(G_OBJECT(monitor), kNameKey)))
    return known;
  std::string name;
  GdkDisplay* display = gdk_monitor_get_display(monitor);
  if (GDK_IS_X11_DISPLAY(display)) {
    name = x11_output_name(monitor);
  } else if (GDK_IS_WAYLAND_DISPLAY(display)) {
    name = wayland_output_name(monitor);
  }
  g_object_set_data_full(G_OBJECT(monitor), kNameKey, g_strdup(name.c_str()), g_free);
  return name;
}

}  // namespace qualmor
