#pragma once

#include <gtk/gtk.h>
#include <signal.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <string>

// GTK on an X server of the test's own, with no window manager: requests take
// effect as asked, and a test can play the window manager itself.
namespace qualmor {

inline GPid xvfb_pid = 0;

inline void end_xvfb() {
  if (xvfb_pid) kill(xvfb_pid, SIGTERM);
}

// Starts Xvfb on a free display and opens GTK on it, once per process.
inline bool open_display() {
  static const bool opened = [] {
    int fds[2];
    if (pipe(fds) != 0) return false;
    const std::string fd = std::to_string(fds[1]);
    gchar* xvfb = g_find_program_in_path("Xvfb");
    if (!xvfb) return false;
    const char* argv[] = {xvfb,          "-displayfd", fd.c_str(), "-screen", "0",
                          "1280x800x24", "-nolisten",  "tcp",      nullptr};
    GError* error = nullptr;
    const bool spawned = g_spawn_async(
        nullptr, const_cast<char**>(argv), nullptr,
        static_cast<GSpawnFlags>(G_SPAWN_DO_NOT_REAP_CHILD | G_SPAWN_LEAVE_DESCRIPTORS_OPEN |
                                 G_SPAWN_STDOUT_TO_DEV_NULL | G_SPAWN_STDERR_TO_DEV_NULL),
        [](gpointer) { prctl(PR_SET_PDEATHSIG, SIGTERM); }, nullptr, &xvfb_pid, &error);
    g_free(xvfb);
    close(fds[1]);
    if (!spawned) {
      g_clear_error(&error);
      close(fds[0]);
      return false;
    }
    std::atexit(end_xvfb);
    // Xvfb writes the display's number once it accepts clients.
    std::string number;
    char c;
    while (read(fds[0], &c, 1) == 1 && c != '\n') number += c;
    close(fds[0]);
    if (number.empty()) return false;
    g_setenv("DISPLAY", (":" + number).c_str(), TRUE);
    gdk_set_allowed_backends("x11");
    return gtk_init_check(nullptr, nullptr) != FALSE;
  }();
  return opened;
}

// Runs the main loop until `done` or five seconds have passed.
inline bool run_until(const std::function<bool()>& done) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (!done()) {
    if (std::chrono::steady_clock::now() > until) return false;
    g_main_context_iteration(nullptr, FALSE);
    g_usleep(1000);
  }
  return true;
}

// Lets the main loop run for `ms`, long past the placement's settling pause.
inline void run_for(int ms) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  while (std::chrono::steady_clock::now() < until) {
    g_main_context_iteration(nullptr, FALSE);
    g_usleep(1000);
  }
}

}  // namespace qualmor
