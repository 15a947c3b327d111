/*
 * Checks on a real X server where windows end up after they are pinned to the right edge of a
 * monitor or brought back into view. A fresh 200 × 100 window is made for each test, and the size
 * hints from its settings go along with every later pin or move. The tests place the window first,
 * show it, and then compare its measured position and size with an "x,y wxh" text, so the order of
 * placing and showing is part of what they check.
 */
#include <gtest/gtest.h>

#include <string>

#include "display/monitors.hpp"
#include "display/system.hpp"
#include "own_xvfb.hpp"
#include "serving_modules.hpp"
#include "shell/window_settings.hpp"

// The X11 display module on a 1280 × 800 Xvfb of the test's own, with no
// window manager: where it puts the program's windows is where they go.
namespace qualmor {
namespace {

// The position is taken from the origin, which is in screen coordinates, because the one that the
// geometry call offers is relative to the parent window. The window must be realized first: until
// then it has no GdkWindow to ask.
std::string place_text(GtkWindow* window) {
  GdkWindow* surface = gtk_widget_get_window(GTK_WIDGET(window));
  GdkRectangle now{};
  gdk_window_get_geometry(surface, nullptr, nullptr, &now.width, &now.height);
  gdk_window_get_origin(surface, &now.x, &now.y);
  return std::to_string(now.x) + "," + std::to_string(now.y) + " " + std::to_string(now.width) +
         "x" + std::to_string(now.height);
}

class X11DisplayModule : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(open_display()) << "no X server of its own";
    display_ = open_display_system();
    window_ = GTK_WINDOW(gtk_window_new(GTK_WINDOW_TOPLEVEL));
    WindowConfig config;
    config.width = 200;
    config.height = 100;
    hints_ = apply_window_settings(window_, config);
  }
  void TearDown() override { gtk_widget_destroy(GTK_WIDGET(window_)); }
  void show() {
    gtk_widget_show(GTK_WIDGET(window_));
    ASSERT_TRUE(run_until([&] { return gtk_widget_get_mapped(GTK_WIDGET(window_)) != FALSE; }));
  }
  // Waits until the window is at `expected` ("x,y wxh") and stays there.
  void expect_at(const std::string& expected) {
    EXPECT_TRUE(run_until([&] { return place_text(window_) == expected; }))
        << place_text(window_) << " instead of " << expected;
    // A match alone could be a moment in passing, so the place is compared again after 300 ms to
    // catch a late move or resize.
    run_for(300);
    EXPECT_EQ(place_text(window_), expected);
  }

  std::unique_ptr<DisplaySystem> display_;
  GtkWindow* window_ = nullptr;
  SizeHints hints_;
};

TEST_F(X11DisplayModule, ServesAnX11DisplayWithEdgePanelsAndMinimizing) {
  EXPECT_EQ(serving_modules(), "x11");
  EXPECT_EQ(display_module(gdk_display_get_default()), &kX11Display);
  EXPECT_TRUE(display_->support().edge_panel);
  EXPECT_TRUE(display_->support().minimizing);
}

TEST_F(X11DisplayModule, PinsAnEdgePanelAsWideAsWhatShowsOfIt) {
  const auto monitor = display_monitor_at(0, 0);
  ASSERT_TRUE(monitor);
  EXPECT_EQ(monitor->connector, "screen") << "the RandR output of an Xvfb";
  // The left edge is the monitor's width less what shows: 1280 - 32 = 1248, 1280 - 320 = 960, 1280
  // - 100 = 1180. The window itself is only as wide as `shown`, while the full width of 320 stays
  // the same in each pin.
  struct Case {
    int shown;
    const char* expected;
  } cases[] = {{32, "1248,280 32x130"}, {320, "960,280 320x130"}, {100, "1180,280 100x130"}};
  // Pinned before it shows, it comes up there.
  ASSERT_TRUE(display_->pin_to_edge(window_, hints_, EdgePin{*monitor, 280, 32, 320, 130}));
  show();
  expect_at("1248,280 32x130");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.shown);
    ASSERT_TRUE(display_->pin_to_edge(window_, hints_, EdgePin{*monitor, 280, c.shown, 320, 130}));
    expect_at(c.expected);
  }
  const auto on = display_->monitor_of(window_);
  ASSERT_TRUE(on);
  EXPECT_TRUE(same_monitor(*on, *monitor));
}

TEST_F(X11DisplayModule, BringsAWindowLeftWhereNoMonitorIsBackIntoView) {
  EXPECT_FALSE(display_->monitor_of(window_)) << "a window never shown is on no monitor";
  // Centred means (1280 - 200) / 2 = 540 and (800 - 100) / 2 = 350. At x = 1250 only 30 of the 200
  // pixels show and the window is moved; at 1200 it is 80, and at -100 it is 100, and it stays.
  struct Case {
    int x, y;
    const char* expected;
  } cases[] = {
      {5000, 5000, "540,350 200x100"},  // where no monitor is: centred
      {1250, 100, "540,350 200x100"},   // hardly anything shows
      {1200, 100, "1200,100 200x100"},  // partly past the edge, as a user may leave it
      {-100, 700, "-100,700 200x100"},
  };
  bool first = true;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.expected);
    // Each case places a hidden window, as the first one does, so showing it has to bring it up at
    // the new place.
    if (!first) gtk_widget_hide(GTK_WIDGET(window_));
    first = false;
    move_window(window_, hints_, c.x, c.y);
    display_->keep_in_view(window_, hints_);
    show();
    expect_at(c.expected);
  }
}

}  // namespace
}  // namespace qualmor
