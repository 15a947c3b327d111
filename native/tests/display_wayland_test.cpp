#include <gtest/gtest.h>

#include <string>

#include "display/monitors.hpp"
#include "display/wayland.hpp"
#include "own_sway.hpp"
#include "shell/window_settings.hpp"

// The Wayland display module, for compositors without the layer shell, on a
// headless sway of the test's own; what sway makes of a window is read from
// its window tree.
namespace qualmor {
namespace {

constexpr const char* kTitle = "wayland-module-test";

class WaylandDisplayModule : public ::testing::Test {
 protected:
  void SetUp() override {
    sway_ = open_sway_display();
    ASSERT_TRUE(sway_) << "no sway of its own";
    ASSERT_TRUE(sway_->command("focus output HEADLESS-1"));
  }
  void TearDown() override {
    if (window_) gtk_widget_destroy(GTK_WIDGET(window_));
    EXPECT_TRUE(run_until([&] { return window().is_null(); }));
  }

  void make_window(bool decorations) {
    window_ = GTK_WINDOW(gtk_window_new(GTK_WINDOW_TOPLEVEL));
    WindowConfig config;
    config.title = kTitle;
    config.width = 200;
    config.height = 100;
    config.decorations = decorations;
    // Of a fixed size, as on a tiling desktop: sway floats it.
    config.resizable = false;
    hints_ = apply_window_settings(window_, config);
    display_.prepare(window_, config);
  }
  void show() {
    gtk_widget_show(GTK_WIDGET(window_));
    ASSERT_TRUE(run_until([&] { return !window().is_null(); })) << "sway shows no window";
  }
  nlohmann::json window() const { return sway_->window(kTitle); }
  std::string monitor_connector() const {
    const auto monitor = display_.monitor_of(window_);
    return monitor ? monitor->connector : "(none)";
  }

  const OwnSway* sway_ = nullptr;
  WaylandDisplay display_;
  GtkWindow* window_ = nullptr;
  SizeHints hints_;
};

TEST_F(WaylandDisplayModule, LeavesEdgePanelsAndMinimizingToTheCompositor) {
  const DisplaySupport support = display_.support();
  EXPECT_FALSE(support.edge_panel);
  EXPECT_FALSE(support.minimizing);
  make_window(true);
  show();
  const Status pinned =
      display_.pin_to_edge(window_, hints_, EdgePin{*display_primary_monitor(), 0, 32, 320, 130});
  ASSERT_FALSE(pinned);
  EXPECT_EQ(pinned.error(), "this display keeps no windows at the screen edge");
  // Minimised, it would be out of view with nothing to tell so.
  display_.minimize(window_);
  run_for(300);
  EXPECT_TRUE(window().value("visible", false));
  EXPECT_TRUE(gtk_widget_get_mapped(GTK_WIDGET(window_)));
}

TEST_F(WaylandDisplayModule, OnlyADecoratedWindowGetsATitleBarFromTheCompositor) {
  struct Case {
    bool decorations;
    const char* border;  // as sway tells it
  } cases[] = {
      {false, "csd"},  // the window draws what it has: none
      // GTK leaves it to a compositor that offers to draw title bars.
      {true, "normal"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.border);
    make_window(c.decorations);
    show();
    EXPECT_TRUE(run_until([&] { return window().value("border", "") == c.border; }))
        << window().value("border", "");
    gtk_widget_destroy(GTK_WIDGET(window_));
    window_ = nullptr;
    ASSERT_TRUE(run_until([&] { return window().is_null(); }));
  }
}

TEST_F(WaylandDisplayModule, TellsTheMonitorTheCompositorShowsAWindowOn) {
  make_window(true);
  EXPECT_EQ(monitor_connector(), "(none)") << "a window never shown is on no monitor";
  show();
  for (const char* output : {"HEADLESS-1", "HEADLESS-2", "HEADLESS-1"}) {
    SCOPED_TRACE(output);
    ASSERT_TRUE(sway_->command(std::string("[title=\"") + kTitle + "\"] move to output " + output));
    ASSERT_EQ(window().value("output", ""), output);
    EXPECT_TRUE(run_until([&] { return monitor_connector() == output; })) << monitor_connector();
  }
  gtk_widget_hide(GTK_WIDGET(window_));
  EXPECT_EQ(monitor_connector(), "(none)") << "a hidden window is on no monitor";
}

}  // namespace
}  // namespace qualmor
