#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>

#include "display/loss.hpp"
#include "display/monitors.hpp"
#include "display/system.hpp"
#include "display/x11_placement.hpp"
// After the program's own headers: Xlib defines Status and others as macros.
#include <X11/extensions/Xrandr.h>
#include <gdk/gdkx.h>
#undef Status

namespace qualmor {
namespace {

// The window manager that wlroots compositors (sway among them) run for their
// X11 clients: it centres every floating window, whatever position is asked
// for, and never minimises one.
constexpr const char* kWlrootsWindowManager = "wlroots wm";

// The RandR output's name.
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

// Xlib calls this for a broken connection wherever it notices, and ends the
// process if it returns; so it does not.
int on_x_io_error(Display*) {
  display_connection_lost();
}

void watch_x11_connection(GdkDisplay*) {
  XSetIOErrorHandler(on_x_io_error);
}

// X11: the program moves and stacks its windows itself, through the window
// manager's hints.
class X11Display final : public DisplaySystem {
 public:
  DisplaySupport support() const override {
    // Asked each time: a window manager can start or be replaced after us.
    const char* manager = gdk_x11_screen_get_window_manager_name(gdk_screen_get_default());
    const bool obeys = !manager || std::string(manager) != kWlrootsWindowManager;
    return DisplaySupport{obeys, obeys, true};
  }

  void prepare(GtkWindow* window, const WindowConfig& config) override {
    if (!config.edge_panel) return;
    // On every workspace, above the rest, and never given the focus: not on
    // mapping, and not later either, once a click on it made the window
    // manager think it wants it.
    gtk_window_stick(window);
    gtk_window_set_keep_above(window, TRUE);
    gtk_window_set_focus_on_map(window, FALSE);
    gtk_window_set_accept_focus(window, FALSE);
  }

  Status pin_to_edge(GtkWindow* window, SizeHints& hints, const EdgePin& pin) override {
    if (!support().edge_panel) return no_edge_panels();
    // Only what shows is window: window managers that keep windows on their
    // monitor (mutter, KWin) then have nothing to pull back, and nothing
    // unseen takes the pointer.
    resize_window(window, hints, pin.shown, pin.height);
    const int x = static_cast<int>(std::lround(edge_pin_left(pin)));
    const int y = static_cast<int>(std::lround(pin.y));
    // A shown window gets its new place and size in one request. Apart, the
    // move comes first with the old size, which reaches past the edge while
    // the panel shrinks: mutter and KWin pull it back inside, a step left of
    // the edge.
    const GdkRectangle place{x, y, pin.shown, pin.height};
    if (gtk_widget_get_mapped(GTK_WIDGET(window))) {
      place_exactly(window, place);
    } else {
      place_when_mapped(window, place);
    }
    // GTK's own record of the position, so that it asks for no other one.
    move_window(window, hints, edge_pin_left(pin), pin.y);
    return ok_status();
  }

  std::optional<Monitor> monitor_of(GtkWindow* window) const override {
    // The origin, not the larger share: what shows of a parked edge panel is
    // the window, and its left edge is on the panel's monitor.
    // A window that was never shown has no place on any monitor yet.
    if (!gtk_widget_get_window(GTK_WIDGET(window))) return std::nullopt;
    int x = 0, y = 0;
    gtk_window_get_position(window, &x, &y);
    return display_monitor_at(x, y);
  }

  void keep_in_view(GtkWindow* window, SizeHints& hints) override {
    GdkDisplay* display = gdk_display_get_default();
    const int count = display ? gdk_display_get_n_monitors(display) : 0;
    if (count == 0) return;
    GdkRectangle frame{};
    gtk_window_get_position(window, &frame.x, &frame.y);
    gtk_window_get_size(window, &frame.width, &frame.height);
    long on_screen = 0;
    for (int i = 0; i < count; ++i) {
      GdkRectangle area, shared;
      gdk_monitor_get_geometry(gdk_display_get_monitor(display, i), &area);
      if (gdk_rectangle_intersect(&frame, &area, &shared))
        on_screen = std::max(on_screen, static_cast<long>(shared.width) * shared.height);
    }
    // A window the user moved partly past an edge stays where it is; one of
    // which hardly anything shows is out of reach.
    if (on_screen * 4 >= static_cast<long>(frame.width) * frame.height) return;
    GdkMonitor* target = gdk_display_get_primary_monitor(display);
    if (!target) target = gdk_display_get_monitor(display, 0);
    GdkRectangle area;
    gdk_monitor_get_geometry(target, &area);
    move_window(window, hints, area.x + std::max(0, (area.width - frame.width) / 2),
                area.y + std::max(0, (area.height - frame.height) / 2));
  }

  void present(GtkWindow* window, const UserActivation& activation) override {
    // A request without a time carries the X server's current one, which is
    // what mutter would take for it anyway, after logging the client as buggy.
    std::uint32_t time = activation.time;
    GdkWindow* surface = gtk_widget_get_window(GTK_WIDGET(window));
    if (time == GDK_CURRENT_TIME && surface) time = gdk_x11_get_server_time(surface);
    gtk_window_present_with_time(window, time);
  }

  void minimize(GtkWindow* window) override {
    // Asked anyway, wlroots leaves the window on screen but tells GTK it is
    // iconified, and its page stops painting.
    if (support().minimizing) gtk_window_iconify(window);
  }
};

}  // namespace

const DisplayModule kX11Display{
    "x11", [](GdkDisplay* display) { return static_cast<bool>(GDK_IS_X11_DISPLAY(display)); },
    [](GdkDisplay*) -> std::unique_ptr<DisplaySystem> { return std::make_unique<X11Display>(); },
    x11_output_name, watch_x11_connection};

}  // namespace qualmor
