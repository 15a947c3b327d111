#include <string>

#include "platform/display_system.hpp"
// After the program's own headers: Xlib defines Status and others as macros.
#include <gdk/gdkx.h>
#undef Status

namespace qualmor {
namespace {

// The window manager that wlroots compositors (sway among them) run for their
// X11 clients: it centres every floating window, whatever position is asked
// for, and never minimises one.
constexpr const char* kWlrootsWindowManager = "wlroots wm";

// X11: the program moves and stacks its windows itself, through the window
// manager's hints.
class X11Display final : public DisplaySystem {
 public:
  DisplaySupport support() const override {
    // Asked each time: a window manager can start or be replaced after us.
    const char* manager = gdk_x11_screen_get_window_manager_name(gdk_screen_get_default());
    const bool obeys = !manager || std::string(manager) != kWlrootsWindowManager;
    return DisplaySupport{obeys, obeys};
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
    // unseen takes the pointer. GTK sends the new size and position together.
    resize_window(window, hints, pin.shown, pin.height);
    move_window(window, hints, edge_pin_left(pin), pin.y);
    return ok_status();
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
    [](GdkDisplay*) -> std::unique_ptr<DisplaySystem> { return std::make_unique<X11Display>(); }};

}  // namespace qualmor
