/*
 * Tests exact window placement against a real X server without a window manager, so the test's own
 * move requests stand for a manager that interferes. Each test shows a window, asks for a place,
 * disturbs it, and runs the main loop until the window is where it was asked or the wait ends.
 */
#include <gtest/gtest.h>

#include <string>

#include "display/x11_placement.hpp"
#include "own_xvfb.hpp"

// The test plays the window manager that puts a window elsewhere.
namespace qualmor {
namespace {

// The origin is read separately because gdk_window_get_geometry gives a position relative to the
// parent, not the root window. The widget must be realized, or it has no GdkWindow.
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
    // A failure here skips the test body but not TearDown, which therefore checks for a null
    // window.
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
  // Waits until the server has handled the move, so the check below can't pass on the place from
  // before it.
  gdk_display_sync(gdk_display_get_default());
  EXPECT_TRUE(run_until([&] { return is_at(window_, asked); })) << text(place_of(window_));
  // Keeps the loop running after the first match, to catch a later request that would move the
  // window away again.
  run_for(400);
  EXPECT_TRUE(is_at(window_, asked)) << text(place_of(window_));
}

TEST_F(X11Placement, AWindowPlacedWhileHiddenComesUpWhereItWasAsked) {
  show();
  gdk_window_move_resize(gtk_widget_get_window(GTK_WIDGET(window_)), 20, 20, 320, 130);
  gtk_widget_hide(GTK_WIDGET(window_));
  // Asked twice while hidden: the last place counts.
  place_when_mapped(window_, GdkRectangle{700, 100, 320, 130});
  // Differs from both the old place and the first request in position, so coming up at either one
  // fails.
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
  // Keeps TearDown from destroying the window a second time.
  window_ = nullptr;
  run_for(400);  // the check's pause is over; nothing of the window is touched
}

}  // namespace
}  // namespace qualmor
