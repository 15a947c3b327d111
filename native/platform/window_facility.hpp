#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/json.hpp"
#include "platform/result.hpp"
#include "platform/window_config.hpp"

namespace qualmor {

struct Monitor {
  std::string name;
  int x = 0, y = 0, width = 0, height = 0;  // physical pixels
  double scale_factor = 1.0;
  bool primary = false;
};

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
  // Whether windows can be put at global coordinates and kept above others:
  // X11 allows it, a Wayland compositor decides both itself.
  virtual bool places_windows() const = 0;
  // Limits what of the window is drawn and takes the pointer to its left
  // `width` × `height` logical pixels; the full size lifts the limit.
  virtual Status set_visible_area(std::string_view label, int width, int height) = 0;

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

// Event names: letters, digits and "-", "/", ":", "_"; anything else is not sent.
bool is_valid_event_name(std::string_view name);

}  // namespace qualmor
