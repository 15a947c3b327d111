/*
 * Window helpers that hold no state and reach actual windows only through the WindowFacility
 * passed in.
 */
#include "core/window_facility.hpp"

#include <algorithm>

namespace qualmor {

double edge_pin_left(const EdgePin& pin) {
  const double s = pin.monitor.scale_factor;
  // With x 3840, width 3840, scale 2 and 300 shown: 1920 + 1920 - 300 = 3540.
  return pin.monitor.x / s + pin.monitor.width / s - pin.shown;
}

bool same_monitor(const Monitor& a, const Monitor& b) {
  // A named output never matches an unnamed one, even when their rectangles are equal.
  if (!a.connector.empty() || !b.connector.empty()) return a.connector == b.connector;
  return a.x == b.x && a.y == b.y && a.width == b.width && a.height == b.height;
}

void bring_forward(WindowFacility& windows, std::string_view label) {
  if (!windows.exists(label)) return;
  (void)windows.show(label);
  (void)windows.unminimize(label);
  (void)windows.focus(label);
}

bool is_valid_event_name(std::string_view name) {
  return !name.empty() && std::all_of(name.begin(), name.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
           c == '/' || c == ':' || c == '_';
  });
}

}  // namespace qualmor
