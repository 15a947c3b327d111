#include "monitors.hpp"

#include <gdk/gdk.h>

#include <cstdlib>
#include <memory>

namespace qualmor::standin {
namespace {

std::string resolution_text(int width, int height) {
  return std::to_string(width) + "\u00d7" + std::to_string(height);
}

std::vector<MonitorInfo> default_monitors() {
  return {MonitorInfo{0, "Monitor 1", resolution_text(1920, 1080), true}};
}

struct DisplayCloser {
  void operator()(GdkDisplay* display) const { gdk_display_close(display); }
};

MonitorInfo describe(GdkMonitor* monitor, int index) {
  GdkRectangle geometry{};
  gdk_monitor_get_geometry(monitor, &geometry);
  // Geometry is in application pixels; the UI wants the panel's real size.
  int scale = gdk_monitor_get_scale_factor(monitor);
  std::string name = "Monitor " + std::to_string(index + 1);
  if (const char* model = gdk_monitor_get_model(monitor); model != nullptr && *model != '\0') {
    name += std::string(" (") + model + ")";
  }
  return MonitorInfo{index, name, resolution_text(geometry.width * scale, geometry.height * scale),
                     gdk_monitor_is_primary(monitor) != FALSE};
}

}  // namespace

json to_json(const MonitorInfo& monitor) {
  return json{{"index", monitor.index},
              {"name", monitor.name},
              {"resolution", monitor.resolution},
              {"isPrimary", monitor.isPrimary}};
}

std::vector<MonitorInfo> list_monitors() {
  const char* display_name = std::getenv("DISPLAY");
  if (display_name == nullptr || *display_name == '\0') return default_monitors();
  // Only X is asked; the display is opened per call and closed again, so the
  // stand-in holds no X connection (and does not die with the X server).
  gdk_set_allowed_backends("x11");
  std::unique_ptr<GdkDisplay, DisplayCloser> display(gdk_display_open(display_name));
  if (!display) return default_monitors();
  std::vector<MonitorInfo> monitors;
  int count = gdk_display_get_n_monitors(display.get());
  for (int i = 0; i < count; ++i) {
    monitors.push_back(describe(gdk_display_get_monitor(display.get(), i), i));
  }
  return monitors.empty() ? default_monitors() : monitors;
}

}  // namespace qualmor::standin
