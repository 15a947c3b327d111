#include <gtest/gtest.h>
#include <signal.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <string>

#include "platform/x11_placement.hpp"

// On an X server of the test's own with no window manager, requests take
// effect as asked; the test plays the window manager that puts a window
// elsewhere.
namespace qualmor {
namespace {

GPid xvfb_pid = 0;

void end_xvfb() {
  if (xvfb_pid) kill(xvfb_pid, SIGTERM);
}

// Starts Xvfb on a free display and opens GTK on it, once per process.
bool open_display() {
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
bool run_until(const std::function<bool()>& done) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (!done()) {
    if (std::chrono::steady_clock::now() > until) return false;
    g_main_context_iteration(nullptr, FALSE);
    g_usleep(1000);
  }
  return true;
}

// Lets the main loop run for `ms`, long past the placement's settling pause.
void run_for(int ms) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  while (std::chrono::steady_clock::now() < until) {
    g_main_context_iteration(nullptr, FALSE);
    g_usleep(1000);
  }
}

GdkRectangle place_of(GtkWindow* window) {
  GdkWindow* surface = gtk_widget_get_window(GTK_WIDGET(window));
  GdkRectangle now{};
  gdk_window_get_geometry(surface, nullptr, nullptr, &now.width, &now.height);
  gdk_window_get_origin(surface, &now.x, &now.y);
  return now;
}

std::string text(const GdkRectangle& r) {
  return std::to_string(r.x) + "," + std::to_string(r.y) + " " + std::to_string(r.width) + "x" +
         std::to_string(r.height);
}

bool is_at(GtkWindow* window, const GdkRectangle& place) {
  const GdkRectangle now = place_of(window);
  return gdk_rectangle_equal(&now, &place);
}

class X11Placement : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(open_display()) << "no X server of its own";
    window_ = GTK_WINDOW(gtk_window_new(GTK_WINDOW_TOPLEVEL));
    gtk_window_set_default_size(window_, 200, 100);
  }
  void TearDown() override {
    if (window_) gtk_widget_destroy(GTK_WIDGET(window_));
  }
  void show() {
    gtk_widget_show(GTK_WIDGET(window_));
    ASSERT_TRUE(run_until([&] { return gtk_widget_get_mapped(GTK_WIDGET(window_)) != FALSE; }));
  }

  GtkWindow* window_ = nullptr;
};

TEST_F(X11Placement, AWindowPutElsewhereIsAskedAgainUntilItIsWhereItWasAsked) {
  show();
  const GdkRectangle asked{900, 300, 320, 130};
  place_exactly(window_, asked);
  // The window manager acts on an earlier request of a slide after this one.
  gdk_window_move_resize(gtk_widget_get_window(GTK_WIDGET(window_)), 1248, 300, 32, 130);
  gdk_display_sync(gdk_display_get_default());
  EXPECT_TRUE(run_until([&] { return is_at(window_, asked); })) << text(place_of(window_));
  run_for(400);
  EXPECT_TRUE(is_at(window_, asked)) << text(place_of(window_));
}

TEST_F(X11Placement, AWindowPlacedWhileHiddenComesUpWhereItWasAsked) {
  show();
  gdk_window_move_resize(gtk_widget_get_window(GTK_WIDGET(window_)), 20, 20, 320, 130);
  gtk_widget_hide(GTK_WIDGET(window_));
  // Asked twice while hidden: the last place counts.
  place_when_mapped(window_, GdkRectangle{700, 100, 320, 130});
  const GdkRectangle asked{1248, 400, 32, 130};
  place_when_mapped(window_, asked);
  show();
  EXPECT_TRUE(run_until([&] { return is_at(window_, asked); })) << text(place_of(window_));
  run_for(400);
  EXPECT_TRUE(is_at(window_, asked)) << text(place_of(window_));
}

TEST_F(X11Placement, AWindowGoneWhileItsCheckWaitsEndsTheCheck) {
  show();
  place_exactly(window_, GdkRectangle{100, 100, 320, 130});
  gtk_widget_destroy(GTK_WIDGET(window_));
  window_ = nullptr;
  run_for(400);  // the check's pause is over; nothing of the window is touched
}

}  // namespace
}  // namespace qualmor
