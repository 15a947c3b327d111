/*
 * Turns GDK's monitors into Monitor records and finds the GDK monitor behind a record again. The
 * lookups go through monitor_record, which scales GDK's logical pixels to physical ones, and they
 * ask the display afresh on each call, so no GDK pointer is kept between calls.
 */
#include "display/monitors.hpp"

#include <gdk/gdk.h>

#include "display/monitor_names.hpp"

namespace qualmor {
namespace {

Monitor monitor_record(GdkMonitor* monitor) {
  GdkRectangle area;
  gdk_monitor_get_geometry(monitor, &area);
  const int scale = gdk_monitor_get_scale_factor(monitor);
  const char* model = gdk_monitor_get_model(monitor);
  // At scale 2, a monitor at x 1920 and 1920 wide in GDK's units becomes x 3840, width 3840.
  return Monitor{model ? model : "",
                 area.x * scale,
                 area.y * scale,
                 area.width * scale,
                 area.height * scale,
                 static_cast<double>(scale),
                 static_cast<bool>(gdk_monitor_is_primary(monitor)),
                 monitor_connector(monitor)};
}

}  // namespace

// Null passes through as nothing, which lets the primary and point lookups hand over GDK's answer
// unchecked.
std::optional<Monitor> display_monitor_of(GdkMonitor* monitor) {
  return monitor ? std::optional(monitor_record(monitor)) : std::nullopt;
}

std::vector<Monitor> display_monitors() {
  std::vector<Monitor> all;
  GdkDisplay* display = gdk_display_get_default();
  const int count = display ? gdk_display_get_n_monitors(display) : 0;
  for (int i = 0; i < count; ++i)
    all.push_back(monitor_record(gdk_display_get_monitor(display, i)));
  return all;
}

std::optional<Monitor> display_primary_monitor() {
  GdkDisplay* display = gdk_display_get_default();
  if (!display) return std::nullopt;
  // Wayland has no primary monitor: the first one the compositor names serves.
  GdkMonitor* primary = gdk_display_get_primary_monitor(display);
  if (!primary && gdk_display_get_n_monitors(display) > 0)
    primary = gdk_display_get_monitor(display, 0);
  return display_monitor_of(primary);
}

std::optional<Monitor> display_monitor_at(int x, int y) {
  GdkDisplay* display = gdk_display_get_default();
  return display_monitor_of(display ? gdk_display_get_monitor_at_point(display, x, y) : nullptr);
}

GdkMonitor* display_gdk_monitor(const Monitor& record) {
  GdkDisplay* display = gdk_display_get_default();
  const int count = display ? gdk_display_get_n_monitors(display) : 0;
  for (int i = 0; i < count; ++i) {
    // Each candidate gets a fresh record to compare, so a null result means that none matches now.
    GdkMonitor* monitor = gdk_display_get_monitor(display, i);
    if (same_monitor(monitor_record(monitor), record)) return monitor;
  }
  return nullptr;
}

}  // namespace qualmor
