#include <gtest/gtest.h>

#include <string>

#include "indicator_window.hpp"

// The layer-shell display module on a sway whose monitor is unplugged under
// the indicator: a sway nested in another, whose outputs are windows there.
namespace qualmor {
namespace {

TEST(LayerShellUnplug, AnIndicatorWhoseOutputWentComesBackOnOneThatIsThere) {
  static OwnSway host;
  static OwnSway sway(&host);
  ASSERT_TRUE(open_gtk_on(sway)) << "no nested sway of its own";
  ASSERT_EQ(display_monitors().size(), 2u);
  auto display = open_display_system();
  SizeHints hints;
  GtkWindow* window = make_indicator(*display, hints);
  // As the window shell does: a panel the desktop closes is hidden and kept.
  int closed = 0;
  g_signal_connect(window, "delete-event", G_CALLBACK(+[](GtkWidget* widget, GdkEvent*, int* n) {
                     ++*n;
                     gtk_widget_hide(widget);
                     return TRUE;
                   }),
                   &closed);

  const Monitor pinned_on = monitor_named("WL-2");
  ASSERT_TRUE(display->pin_to_edge(window, hints, EdgePin{pinned_on, 50, 32, 320, 130}));
  gtk_widget_show(GTK_WIDGET(window));
  EXPECT_TRUE(run_until([&] { return sway.area_of(kMagenta, "WL-2") == "1248,50 32x130"; }))
      << sway.area_of(kMagenta, "WL-2");

  ASSERT_TRUE(sway.unplug("WL-2"));
  EXPECT_TRUE(run_until([&] { return display_monitors().size() == 1; }));
  // sway 1.7 closes a layer surface whose output went, sway 1.10 leaves it on
  // none. What it sent with the output's removal has come after a round trip,
  // and GTK hands a close on from an idle callback.
  gdk_display_sync(gdk_display_get_default());
  run_until([] { return !g_main_context_pending(nullptr); });
  const int closed_by_unplug = closed;
  EXPECT_LE(closed_by_unplug, 1);
  EXPECT_EQ(gtk_widget_get_visible(GTK_WIDGET(window)), closed_by_unplug == 0);

  // Pinned anew by the record of the monitor that went, and shown again.
  ASSERT_TRUE(display->pin_to_edge(window, hints, EdgePin{pinned_on, 50, 32, 320, 130}));
  gtk_widget_show(GTK_WIDGET(window));
  EXPECT_TRUE(run_until([&] { return sway.area_of(kMagenta, "WL-1") == "1248,50 32x130"; }))
      << sway.area_of(kMagenta, "WL-1");
  EXPECT_EQ(closed, closed_by_unplug);
  gtk_widget_destroy(GTK_WIDGET(window));
}

}  // namespace
}  // namespace qualmor
