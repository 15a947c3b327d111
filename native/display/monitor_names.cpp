#include "display/monitor_names.hpp"

#include "display/system.hpp"

namespace qualmor {
namespace {

constexpr const char* kNameKey = "qualmor-connector";

}  // namespace

std::string monitor_connector(GdkMonitor* monitor) {
  if (!monitor) return "";
  // An output keeps its name for as long as GDK keeps its monitor: asked once,
  // also when it has none (a compositor without xdg-output names), as the
  // question costs round trips and a pin asks it for every monitor.
  if (auto* known = static_cast<const char*>(g_object_get_data(G_OBJECT(monitor), kNameKey)))
    return known;
  const DisplayModule* module = display_module(gdk_monitor_get_display(monitor));
  const std::string name = module ? module->output_name(monitor) : "";
  g_object_set_data_full(G_OBJECT(monitor), kNameKey, g_strdup(name.c_str()), g_free);
  return name;
}

}  // namespace qualmor
