#pragma once

#include <gtk/gtk.h>

#include <memory>
#include <optional>
#include <string>

#include "core/result.hpp"
#include "core/window_config.hpp"
#include "core/window_facility.hpp"
#include "display/activation.hpp"
#include "display/size_hints.hpp"

namespace qualmor {

// Everything the program's windows do differently from one display system
// to the next: placement and stacking of the edge panel, focus, floating,
// minimising. One implementation per display system.
class DisplaySystem {
 public:
  virtual ~DisplaySystem() = default;

  // What this display can do with the program's windows.
  virtual DisplaySupport support() const = 0;
  // Gives a new window, before it is first shown, what this display needs
  // for a window of its kind.
  virtual void prepare(GtkWindow* window, const WindowConfig& config) = 0;
  // Puts an edge panel in its place, sized to what shows of it where moving
  // windows is all the display offers.
  virtual Status pin_to_edge(GtkWindow* window, SizeHints& hints, const EdgePin& pin) = 0;
  // Takes a window out of view where the display can, else leaves it be.
  virtual void minimize(GtkWindow* window) = 0;
  // Brings a window to the front with the keyboard focus for the user,
  // handing the display what came with the request in the form it honours.
  virtual void present(GtkWindow* window, const UserActivation& activation) = 0;
  // The monitor a shown window is on, as far as the display tells.
  virtual std::optional<Monitor> monitor_of(GtkWindow* window) const = 0;
  // Before a window is shown: one left where a monitor was (unplugged, or
  // rearranged away) comes onto one that is there. Where the display places
  // windows itself, it already does.
  virtual void keep_in_view(GtkWindow*, SizeHints&) {}
};

// A display system as a module: whether it serves the display GTK opened,
// making it for that display, and what needs no window of the program's:
// the name the display gives a monitor's output ("DP-1"), empty where it
// names none; and watching the connection, to call display_connection_lost()
// (loss.hpp) when it breaks.
struct DisplayModule {
  const char* name;
  bool (*is_supported)(GdkDisplay* display);
  std::unique_ptr<DisplaySystem> (*create)(GdkDisplay* display);
  std::string (*output_name)(GdkMonitor* monitor);
  void (*watch_connection)(GdkDisplay* display);
};

extern const DisplayModule kLayerShellDisplay;  // Wayland, compositor with the layer shell
extern const DisplayModule kWaylandDisplay;     // Wayland without it
extern const DisplayModule kX11Display;         // X11, XWayland included

// The module serving a display, the most capable first; none for a display
// no module knows.
const DisplayModule* display_module(GdkDisplay* display);

// The display system of the default display; a display no module knows is
// treated as one that places windows itself.
std::unique_ptr<DisplaySystem> open_display_system();

// Allows GTK the backends that suit this desktop; runs before GTK opens its
// display, and leaves a GDK_BACKEND the user set alone.
void choose_display_backend();

// A window as this desktop should get it: on a tiling desktop, which floats
// only windows of a fixed size, every window keeps the size it was made for.
WindowConfig fit_to_desktop(WindowConfig config);

// The error of a display that keeps no windows at its edges.
Error no_edge_panels();

}  // namespace qualmor
