#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/json.hpp"
#include "core/result.hpp"
#include "core/window_config.hpp"

namespace qualmor {

struct Monitor {
  std::string name;
  int x = 0, y = 0, width = 0, height = 0;  // physical pixels
  double scale_factor = 1.0;
  bool primary = false;
  // The output's name ("DP-1"), which tells monitors apart while they change;
  // empty where the display names none.
  std::string connector;
};

// Whether two records are of the same monitor: by the output's name where the
// display names outputs, else by the rectangle.
bool same_monitor(const Monitor& a, const Monitor& b);

// What the pages may read of a window. Geometry in logical pixels, as the
// window system reports it; `scale_factor` converts it to physical ones.
struct WindowState {
  std::string title;
  bool visible = false;
  bool focused = false;
  bool decorated = true;
  bool resizable = true;
  bool maximized = false;
  bool minimized = false;
  int x = 0, y = 0;
  int width = 0, height = 0;
  int scale_factor = 1;
};

// What a display can do with the program's windows; each display system
// (X11, Wayland with the layer shell, Wayland without it) answers for itself.
struct DisplaySupport {
  // A window kept against a monitor's edge, above other windows and without
  // the keyboard focus: the connected indicator can show.
  bool edge_panel = false;
  // Minimising takes a window out of view, and the display says when it is.
  // Where it cannot, the program leaves its windows as they are.
  bool minimizing = false;
  // A tray icon shows without a StatusNotifierItem host: the X11 system tray
  // embeds it. Elsewhere an icon made with no host in sight has nowhere to go.
  bool embedded_tray = false;
};

// An edge panel's place, in logical pixels: `width` × `height` in all, its
// top at `y`, the left `shown` pixels on `monitor` against its right edge and
// nothing beyond that edge, which is the neighbouring monitor's or nobody's.
struct EdgePin {
  Monitor monitor;
  double y = 0;
  int shown = 0;
  int width = 0;
  int height = 0;
};

// The left edge of what shows of a pinned edge panel, in logical pixels.
double edge_pin_left(const EdgePin& pin);

// The window operations host commands use, addressed by label. The GTK
// implementation lives in gtk_window_shell; tests use a recording fake.
class WindowFacility {
 public:
  virtual ~WindowFacility() = default;

  virtual bool exists(std::string_view label) const = 0;
  virtual Status create(const WindowConfig& config) = 0;
  virtual Status show(std::string_view label) = 0;
  virtual Status hide(std::string_view label) = 0;
  virtual Status request_close(std::string_view label) = 0;
  virtual Status minimize(std::string_view label) = 0;
  virtual Status unminimize(std::string_view label) = 0;
  virtual Status focus(std::string_view label) = 0;
  // Whether the window is shown and not minimised: where a user can see it.
  virtual bool is_in_view(std::string_view label) const = 0;
  // A snapshot of the window, or "window '{}' not found".
  virtual Result<WindowState> window_state(std::string_view label) const = 0;

  // Geometry in logical pixels; the facility converts with the window's scale.
  virtual Status set_size(std::string_view label, int width, int height) = 0;
  virtual Status set_position(std::string_view label, double x, double y) = 0;
  virtual Status set_always_on_top(std::string_view label, bool on_top) = 0;
  // What the display the windows are on can do with them.
  virtual DisplaySupport display_support() const = 0;
  // Puts an edge panel against its monitor's right edge with `pin.shown`
  // pixels of it on screen; fails where the display keeps no edge panels.
  virtual Status pin_to_edge(std::string_view label, const EdgePin& pin) = 0;

  // The monitor that holds a window's origin (its top-left corner), and the
  // primary monitor; empty when the window system reports none. The origin,
  // not the larger share of the window: a window parked at a monitor's edge
  // belongs to that monitor even while most of it lies beyond.
  virtual Result<std::optional<Monitor>> current_monitor(std::string_view label) const = 0;
  virtual Result<std::optional<Monitor>> primary_monitor() const = 0;
  // Every monitor of the display, in the window system's order.
  virtual std::vector<Monitor> available_monitors() const = 0;

  // Host-event subscriptions of a window's page. `listen` answers the
  // subscription's id, 0 when the window does not exist; a new document in
  // the window starts without any.
  virtual long listen(std::string_view label, const std::string& event) = 0;
  virtual void unlisten(std::string_view label, long id) = 0;
  // Sends a host event to every window that listens for it.
  virtual void emit(const std::string& event, const Json& payload) = 0;
};

// Shows, restores and focuses a window if it exists, whatever brings it
// back (the tray, a second start, a helper's presence); each step is tried
// even when an earlier one failed.
void bring_forward(WindowFacility& windows, std::string_view label);

// Event names: letters, digits and "-", "/", ":", "_"; anything else is not sent.
bool is_valid_event_name(std::string_view name);

}  // namespace qualmor
