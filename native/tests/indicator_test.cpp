#include <glib.h>
#include <gtest/gtest.h>

#include <optional>

#include "core/task_runtime.hpp"
#include "fake_windows.hpp"
#include "indicator/indicator_commands.hpp"

namespace qualmor {
namespace {

const Monitor kFullHd{"hd", 0, 0, 1920, 1080, 1.0, true, ""};

TEST(IndicatorPlacement, OnMonitorsOfEveryKind) {
  struct Case {
    Monitor monitor;
    double collapsed_x, expanded_x, y;
  };
  const Case cases[] = {
      {kFullHd, 1888, 1600, 378},
      // 2560 × 1440 physical pixels at scale 2: 1280 × 720 logical.
      {{"hidpi", 0, 0, 2560, 1440, 2.0, true, ""}, 1248, 960, 252},
      // Left of the primary: negative positions, computed the same way.
      {{"left", -1280, 0, 1280, 1024, 1.0, false, ""}, -32, -320, 358.4},
      // Right of another monitor at scale 2: the origin is scaled too.
      {{"right", 3840, 200, 2560, 1440, 2.0, false, ""}, 3168, 2880, 352},
  };
  for (const Case& c : cases) {
    const IndicatorPlacement at = indicator_placement(c.monitor);
    EXPECT_DOUBLE_EQ(at.collapsed_x, c.collapsed_x) << c.monitor.name;
    EXPECT_DOUBLE_EQ(at.expanded_x, c.expanded_x) << c.monitor.name;
    EXPECT_DOUBLE_EQ(at.y, c.y) << c.monitor.name;
  }
}

TEST(IndicatorPlacement, SlideFramesEaseOutAndLandExactly) {
  const double out[] = {1821.83, 1766.67, 1721.5, 1685.33, 1657.17, 1636.0,
                        1620.83, 1610.67, 1604.5, 1601.33, 1600.17, 1600};
  const double back[] = {1666.17, 1721.33, 1766.5, 1802.67, 1830.83, 1852.0,
                         1867.17, 1877.33, 1883.5, 1886.67, 1887.83, 1888};
  const auto expanding = slide_frames(1888, 1600);
  const auto collapsing = slide_frames(1600, 1888);
  ASSERT_EQ(expanding.size(), 12u);
  ASSERT_EQ(collapsing.size(), 12u);
  for (size_t i = 0; i < 12; ++i) {
    EXPECT_NEAR(expanding[i], out[i], 0.005) << i;
    EXPECT_NEAR(collapsing[i], back[i], 0.005) << i;
  }
  // Ends that no sum of steps reaches exactly still end where they should.
  EXPECT_EQ(slide_frames(0.1, 0.7).back(), 0.7);
}

class IndicatorCommandsTest : public ::testing::Test {
 protected:
  IndicatorCommandsTest() {
    windows.windows = {"main", "connected-indicator"};
    windows.primary = kFullHd;
  }

  // Runs the slide as the dispatcher would: on the runtime, with this thread
  // as the main thread that performs the window operations.
  Result<Json> slide(bool expanded) {
    std::optional<Result<Json>> result;
    runtime.spawn<Result<Json>>(
        slide_connected_indicator(windows, expanded), [&](Result<Json> r) { result = r; },
        [](std::exception_ptr) -> Result<Json> { return Error{"escaped"}; });
    const gint64 deadline = g_get_monotonic_time() + 30 * G_USEC_PER_SEC;
    while (!result && g_get_monotonic_time() < deadline) g_main_context_iteration(nullptr, TRUE);
    return result ? *result : Error{"timed out"};
  }

  // The collapsed indicator on the monitor it is on, else the primary one.
  Result<IndicatorPlacement> pin() { return pin_connected_indicator(windows, {}, false); }

  // How much of the indicator each pin showed.
  std::vector<int> shown() const {
    std::vector<int> out;
    for (const EdgePin& pin : windows.pins) out.push_back(pin.shown);
    return out;
  }

  FakeWindows windows;
  TaskRuntime runtime{2};
};

// What of the indicator shows in each frame of a slide on a 1920-pixel
// monitor (the cubic ease-out positions, rounded): the window is exactly that
// wide, its right edge on the monitor's.
const std::vector<int> kShownOut = {98, 153, 199, 235, 263, 284, 299, 309, 316, 319, 320, 320};
const std::vector<int> kShownBack = {254, 199, 154, 117, 89, 68, 53, 43, 37, 33, 32, 32};

TEST_F(IndicatorCommandsTest, PinnedShowsTheTabOnlyRaisesAndShowsWithoutFocus) {
  ASSERT_TRUE(pin());
  EXPECT_EQ(windows.ops, (std::vector<std::string>{"pin_to_edge:connected-indicator",
                                                   "set_always_on_top:connected-indicator",
                                                   "show:connected-indicator"}));
  ASSERT_EQ(windows.pins.size(), 1u);
  const EdgePin& pin = windows.pins[0];
  EXPECT_EQ(pin.shown, 32);
  EXPECT_EQ(std::make_pair(pin.width, pin.height), std::make_pair(320, 130));
  EXPECT_EQ(pin.y, 378);
  EXPECT_EQ(pin.monitor.name, "hd");
  // As an X11 display pins it: a 32 × 130 window at the edge.
  EXPECT_EQ(windows.size, std::make_pair(32, 130));
  EXPECT_EQ(windows.moves, (std::vector<std::pair<double, double>>{{1888, 378}}));
  EXPECT_TRUE(windows.on_top);
}

TEST_F(IndicatorCommandsTest, TheIndicatorsOwnMonitorWinsOverThePrimary) {
  windows.current = Monitor{"left", -1920, 0, 1920, 1080, 1.0, false, ""};
  ASSERT_TRUE(pin());
  EXPECT_EQ(windows.moves.back(), std::make_pair(-32.0, 378.0));
}

TEST_F(IndicatorCommandsTest, FailuresStopAtTheirStepWithTheirText) {
  struct Case {
    const char* failing;
    const char* text;
    size_t ops_done;  // window operations tried, the failing one included
  };
  const Case cases[] = {
      {"current_monitor", "current_monitor failed: no display", 0},
      {"pin_to_edge", "set_position failed: no display", 1},
      {"set_always_on_top", "set_always_on_top failed: no display", 2},
  };
  for (const Case& c : cases) {
    FakeWindows fresh;
    fresh.windows = windows.windows;
    fresh.primary = kFullHd;
    fresh.failures[c.failing] = "no display";
    EXPECT_EQ(pin_connected_indicator(fresh, {}, false).error(), c.text);
    EXPECT_EQ(fresh.ops.size(), c.ops_done) << c.failing;
  }
  windows.fail_show = "connected-indicator";
  EXPECT_EQ(pin().error(), "show failed: show refused");
}

TEST_F(IndicatorCommandsTest, ADisplayWithoutEdgePanelsGetsNoIndicator) {
  windows.support.edge_panel = false;
  const std::string text = "the connected indicator cannot be placed on this display";
  EXPECT_EQ(pin().error(), text);
  EXPECT_EQ(slide(true).error(), text);
  EXPECT_TRUE(windows.visible.empty());
  EXPECT_TRUE(windows.pins.empty());
}

TEST_F(IndicatorCommandsTest, NoIndicatorOrNoMonitor) {
  windows.primary.reset();
  EXPECT_EQ(pin().error(), "no monitor info available");
  EXPECT_EQ(slide(true).error(), "no monitor info available");
  windows.primary = kFullHd;
  windows.failures["primary_monitor"] = "gone";
  EXPECT_EQ(pin().error(), "no monitor info available");
  windows.windows.erase("connected-indicator");
  EXPECT_EQ(pin().error(), "connected-indicator window not registered");
  EXPECT_EQ(slide(false).error(), "connected-indicator window not registered");
  EXPECT_TRUE(windows.ops.empty());
}

TEST_F(IndicatorCommandsTest, SlidesGrowAndShrinkWhatShowsAgainstTheEdge) {
  ASSERT_TRUE(slide(true));
  EXPECT_EQ(shown(), kShownOut);
  for (size_t i = 0; i < windows.pins.size(); ++i) {
    const EdgePin& pin = windows.pins[i];
    EXPECT_EQ(pin.y, 378) << i;
    EXPECT_EQ(std::make_pair(pin.width, pin.height), std::make_pair(320, 130)) << i;
    EXPECT_EQ(windows.moves[i].first + pin.shown, 1920) << i;
  }
  // Out again: it jumps back to the tab and slides out once more.
  windows.pins.clear();
  ASSERT_TRUE(slide(true));
  EXPECT_EQ(shown(), kShownOut);
  windows.pins.clear();
  ASSERT_TRUE(slide(false));
  EXPECT_EQ(shown(), kShownBack);
  // The slide never touches keep-above or visibility.
  EXPECT_FALSE(windows.on_top);
  EXPECT_TRUE(windows.visible.empty());
}

TEST_F(IndicatorCommandsTest, AFailingMoveEndsTheSlideAndKeepsEarlierFrames) {
  windows.moves_before_failure = 5;
  EXPECT_EQ(slide(true).error(), "set_position failed: move refused");
  EXPECT_EQ(windows.pins.size(), 5u);
}

TEST_F(IndicatorCommandsTest, TwoSlidesAtOnceBothPlayEveryFrame) {
  std::optional<Result<Json>> first;
  runtime.spawn<Result<Json>>(
      slide_connected_indicator(windows, true), [&](Result<Json> r) { first = r; },
      [](std::exception_ptr) -> Result<Json> { return Error{"escaped"}; });
  ASSERT_TRUE(slide(false));
  while (!first) g_main_context_iteration(nullptr, TRUE);
  EXPECT_TRUE(*first);
  EXPECT_EQ(windows.pins.size(), 24u);
}

// Two monitors side by side: pinned on the left one, the indicator's slides
// stay there, and nothing of it ever reaches the right one.
TEST_F(IndicatorCommandsTest, SlidesStayOnThePinnedMonitorAndNothingReachesItsNeighbour) {
  Monitor left = kFullHd;
  left.primary = true;
  Monitor right = kFullHd;
  right.x = 1920;
  right.primary = false;
  windows.monitors = {left, right};
  windows.primary = left;

  ASSERT_TRUE(pin());
  for (const bool expanded : {true, false, true}) {
    windows.pins.clear();
    ASSERT_TRUE(slide(expanded));
    EXPECT_EQ(shown(), expanded ? kShownOut : kShownBack);
    for (const EdgePin& pin : windows.pins) EXPECT_EQ(pin.monitor.x, 0);
  }
}

}  // namespace
}  // namespace qualmor
