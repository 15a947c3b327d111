#pragma once

#include <gtk/gtk.h>
#include <signal.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "main_loop_wait.hpp"

// GTK on an X server of the test's own, with no window manager: requests take
// effect as asked, and a test can play the window manager itself.
namespace qualmor {

// An X server the test started: its process, and its display (":1").
struct XvfbServer {
  GPid pid = 0;
  std::string display;
};

// Starts Xvfb on a free display, ended with the test's process; pid 0 if it
// did not start.
inline XvfbServer start_xvfb() {
  XvfbServer server;
  int fds[2];
  if (pipe(fds) != 0) return server;
  const std::string fd = std::to_string(fds[1]);
  gchar* xvfb = g_find_program_in_path("Xvfb");
  const char* argv[] = {xvfb,          "-displayfd", fd.c_str(), "-screen", "0",
                        "1280x800x24", "-nolisten",  "tcp",      nullptr};
  GError* error = nullptr;
  const bool spawned =
      xvfb &&
      g_spawn_async(
          nullptr, const_cast<char**>(argv), nullptr,
          static_cast<GSpawnFlags>(G_SPAWN_DO_NOT_REAP_CHILD | G_SPAWN_LEAVE_DESCRIPTORS_OPEN |
                                   G_SPAWN_STDOUT_TO_DEV_NULL | G_SPAWN_STDERR_TO_DEV_NULL),
          [](gpointer) { prctl(PR_SET_PDEATHSIG, SIGTERM); }, nullptr, &server.pid, &error);
  g_free(xvfb);
  g_clear_error(&error);
  close(fds[1]);
  // Xvfb writes the display's number once it accepts clients.
  std::string number;
  char c;
  while (spawned && read(fds[0], &c, 1) == 1 && c != '\n') number += c;
  close(fds[0]);
  if (number.empty()) {
    if (server.pid) kill(server.pid, SIGTERM);
    return XvfbServer{};
  }
  server.display = ":" + number;
  return server;
}

inline GPid xvfb_pid = 0;

inline void end_xvfb() {
  if (xvfb_pid) kill(xvfb_pid, SIGTERM);
}

// Starts Xvfb and opens GTK on it, once per process.
inline bool open_display() {
  static const bool opened = [] {
    const XvfbServer server = start_xvfb();
    if (!server.pid) return false;
    xvfb_pid = server.pid;
    std::atexit(end_xvfb);
    g_setenv("DISPLAY", server.display.c_str(), TRUE);
    gdk_set_allowed_backends("x11");
    return gtk_init_check(nullptr, nullptr) != FALSE;
  }();
  return opened;
}

}  // namespace qualmor
