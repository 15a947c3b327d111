#pragma once

#include <string>

#include "display/system.hpp"

namespace qualmor {

// Wayland: the compositor places, stacks and minimises windows itself and
// tells a client neither where its window is nor whether it is minimised.
class WaylandDisplay : public DisplaySystem {
 public:
  DisplaySupport support() const override;
  void prepare(GtkWindow* window, const WindowConfig& config) override;
  Status pin_to_edge(GtkWindow* window, SizeHints& hints, const EdgePin& pin) override;
  void minimize(GtkWindow* window) override;
  void present(GtkWindow* window, const UserActivation& activation) override;
  std::optional<Monitor> monitor_of(GtkWindow* window) const override;
};

// The xdg-output name the compositor gives a monitor's output.
std::string wayland_output_name(GdkMonitor* monitor);

// Reports the compositor's hanging up (display_connection_lost).
void watch_wayland_connection(GdkDisplay* display);

}  // namespace qualmor
