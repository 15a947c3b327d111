#include <gtest/gtest.h>
#include <gtk-layer-shell.h>

#include <string>

#include "indicator_window.hpp"
#include "serving_modules.hpp"

// The layer-shell display module on a headless sway of the test's own; where
// the indicator shows is read from the compositor's screenshots of its outputs.
namespace qualmor {
namespace {

constexpr std::uint32_t kGreen = 0x00ff00;  // a fullscreen window

std::string connector_of(const std::optional<Monitor>& monitor) {
  return monitor ? monitor->connector : "(none)";
}

class LayerShellDisplayModule : public ::testing::Test {
 protected:
  void SetUp() override {
    sway_ = open_sway_display();
    ASSERT_TRUE(sway_) << "no sway of its own";
    // Where an indicator naming no output goes.
    ASSERT_TRUE(sway_->command("focus output HEADLESS-1"));
    display_ = open_display_system();
    window_ = make_indicator(*display_, hints_);
  }
  void TearDown() override {
    gtk_widget_destroy(GTK_WIDGET(window_));
    // Gone from the screen before the next test looks.
    EXPECT_TRUE(run_until([&] { return sway_->area_of(kMagenta, "HEADLESS-1") == "none"; }));
  }

  Status pin(const Monitor& monitor, double y, int shown) {
    return display_->pin_to_edge(window_, hints_, EdgePin{monitor, y, shown, 320, 130});
  }
  // Waits until the output shows the indicator at `area` and the other output none of it.
  void expect_shown(const std::string& output, const std::string& area) {
    const std::string other = output == "HEADLESS-1" ? "HEADLESS-2" : "HEADLESS-1";
    EXPECT_TRUE(run_until([&] {
      return sway_->area_of(kMagenta, output) == area && sway_->area_of(kMagenta, other) == "none";
    })) << output
        << " shows " << sway_->area_of(kMagenta, output) << " instead of " << area << ", " << other
        << " shows " << sway_->area_of(kMagenta, other);
    EXPECT_TRUE(run_until([&] { return connector_of(display_->monitor_of(window_)) == output; }))
        << "said to be on " << connector_of(display_->monitor_of(window_));
  }

  const OwnSway* sway_ = nullptr;
  std::unique_ptr<DisplaySystem> display_;
  GtkWindow* window_ = nullptr;
  SizeHints hints_;
};

TEST_F(LayerShellDisplayModule, ServesACompositorWithTheLayerShellAndNamesItsOutputs) {
  EXPECT_EQ(serving_modules(), "wayland-layer-shell wayland");
  EXPECT_TRUE(display_->support().edge_panel);
  EXPECT_FALSE(display_->support().minimizing);
  // In physical pixels, named as the compositor names them.
  const Monitor second = monitor_named("HEADLESS-2");
  EXPECT_EQ(second.x, 1280);
  EXPECT_EQ(second.y, 200);
  EXPECT_EQ(second.width, 1280);
  EXPECT_EQ(second.height, 800);
  EXPECT_EQ(second.scale_factor, 2);
  EXPECT_EQ(monitor_named("HEADLESS-1").width, 640);
}

TEST_F(LayerShellDisplayModule, PinsTheIndicatorToTheRightEdgeOfTheNamedOutput) {
  struct Case {
    const char* output;
    double y;  // logical pixels of the whole desktop
    int shown;
    const char* area;  // on that output, in its physical pixels
  } cases[] = {
      {"HEADLESS-1", 50, 32, "608,50 32x130"},
      {"HEADLESS-1", 50, 320, "320,50 320x130"},
      // At scale 2, 100 logical pixels down the desktop, on an output away
      // from the layout's origin: sliding back in leaves no picture behind.
      {"HEADLESS-2", 140, 32, "1216,80 64x260"},
      {"HEADLESS-2", 140, 100, "1080,80 200x260"},
      {"HEADLESS-2", 140, 32, "1216,80 64x260"},
      {"HEADLESS-1", 0, 100, "540,0 100x130"},
  };
  bool first = true;
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.output) + " " + c.area);
    ASSERT_TRUE(pin(monitor_named(c.output), c.y, c.shown));
    // The first is pinned before it shows, the others while shown.
    if (first) gtk_widget_show(GTK_WIDGET(window_));
    first = false;
    expect_shown(c.output, c.area);
  }
}

TEST_F(LayerShellDisplayModule, StaysWhereAskedOverAFullscreenWindowAndAPanelsReservedSpace) {
  // A panel along the top that keeps 40 pixels to itself, as a bar does.
  GtkWindow* bar = GTK_WINDOW(gtk_window_new(GTK_WINDOW_TOPLEVEL));
  gtk_layer_init_for_window(bar);
  gtk_layer_set_monitor(bar, display_gdk_monitor(monitor_named("HEADLESS-1")));
  for (auto edge :
       {GTK_LAYER_SHELL_EDGE_TOP, GTK_LAYER_SHELL_EDGE_LEFT, GTK_LAYER_SHELL_EDGE_RIGHT})
    gtk_layer_set_anchor(bar, edge, TRUE);
  gtk_layer_set_exclusive_zone(bar, 40);
  gtk_widget_set_size_request(GTK_WIDGET(bar), 640, 40);
  gtk_widget_show(GTK_WIDGET(bar));
  GtkWindow* video = GTK_WINDOW(gtk_window_new(GTK_WINDOW_TOPLEVEL));
  gtk_window_set_title(video, "fullscreen");
  paint(GTK_WIDGET(video), kGreen);
  gtk_window_fullscreen(video);
  gtk_widget_show(GTK_WIDGET(video));
  EXPECT_TRUE(run_until([&] { return sway_->area_of(kGreen, "HEADLESS-1") == "0,0 640x480"; }));
  ASSERT_TRUE(pin(monitor_named("HEADLESS-1"), 50, 32));
  gtk_widget_show(GTK_WIDGET(window_));
  expect_shown("HEADLESS-1", "608,50 32x130");
  gtk_widget_destroy(GTK_WIDGET(video));
  gtk_widget_destroy(GTK_WIDGET(bar));
}

TEST_F(LayerShellDisplayModule, LeavesTheOutputToTheCompositorForAMonitorNoLongerThere) {
  ASSERT_TRUE(pin(monitor_named("HEADLESS-2"), 140, 32));
  gtk_widget_show(GTK_WIDGET(window_));
  expect_shown("HEADLESS-2", "1216,80 64x260");
  Monitor gone = monitor_named("HEADLESS-2");
  gone.connector = "HEADLESS-9";
  ASSERT_TRUE(pin(gone, 140, 32));
  // sway puts it on the focused output; the margin stays the one asked for.
  expect_shown("HEADLESS-1", "608,40 32x130");
}

}  // namespace
}  // namespace qualmor
