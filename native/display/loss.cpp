#include "display/loss.hpp"

#include <X11/Xlib.h>
#include <gdk/gdk.h>
#include <gdk/gdkx.h>
#include <glib-unix.h>
#include <wayland-client.h>

#include <atomic>
#include <cstdlib>

#ifdef GDK_WINDOWING_WAYLAND
#include <gdk/gdkwayland.h>
#endif

namespace qualmor {
namespace {

std::function<void()>& lost_handler() {
  static std::function<void()> handler;
  return handler;
}

[[noreturn]] void end_with_display() {
  static std::atomic<bool> ending{false};
  if (!ending.exchange(true) && lost_handler()) lost_handler()();
  std::_Exit(0);
}

// Xlib calls this for a broken connection wherever it notices, and ends the
// process if it returns; so it does not.
int on_x_io_error(Display*) {
  end_with_display();
}

}  // namespace

void on_display_lost(std::function<void()> on_lost) {
  lost_handler() = std::move(on_lost);
  GdkDisplay* display = gdk_display_get_default();
  if (GDK_IS_X11_DISPLAY(display)) {
    XSetIOErrorHandler(on_x_io_error);
    return;
  }
#ifdef GDK_WINDOWING_WAYLAND
  if (GDK_IS_WAYLAND_DISPLAY(display)) {
    // GDK ends the process when its event source fails to read a compositor
    // that hung up; a watch of higher priority on the same socket is
    // dispatched before it.
    const int fd = wl_display_get_fd(gdk_wayland_display_get_wl_display(display));
    g_unix_fd_add_full(
        G_PRIORITY_HIGH, fd, static_cast<GIOCondition>(G_IO_HUP | G_IO_ERR),
        [](gint, GIOCondition, gpointer) -> gboolean { end_with_display(); }, nullptr, nullptr);
  }
#endif
}

}  // namespace qualmor
