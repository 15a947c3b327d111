#include <glib.h>
#include <gtest/gtest.h>

#include <optional>

#include "fake_windows.hpp"
#include "indicator/indicator_commands.hpp"

namespace qualmor {
namespace {

const Monitor kFullHd{"hd", 0, 0, 1920, 1080, 1.0, true};

TEST(IndicatorPlacement, OnMonitorsOfEveryKind) {
  struct Case {
    Monitor monitor;
    double collapsed_x, expanded_x, y;
  };
  const Case cases[] = {
      {kFullHd, 1888, 1600, 378},
      // 2560 × 1440 physical pixels at scale 2: 1280 × 720 logical.
      {{"hidpi", 0, 0, 2560, 1440, 2.0, true}, 1248, 960, 252},
      // Left of the primary: negative positions, computed the same way.
      {{"left", -1280, 0, 1280, 1024, 1.0, false}, -32, -320, 358.4},
      // Right of another monitor at scale 2: the origin is scaled too.
      {{"right", 3840, 200, 2560, 1440, 2.0, false}, 3168, 2880, 352},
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

  std::vector<double> xs() const {
    std::vector<double> out;
    for (const auto& [x, y] : windows.moves) out.push_back(x);
    return out;
  }

  FakeWindows windows;
  TaskRuntime runtime{2};
};

TEST_F(IndicatorCommandsTest, PinnedSizesParksRaisesAndShowsWithoutFocus) {
  ASSERT_TRUE(show_connected_indicator_pinned(windows));
  EXPECT_EQ(windows.ops, (std::vector<std::string>{
                             "set_size:connected-indicator", "set_position:connected-indicator",
                             "set_always_on_top:connected-indicator", "show:connected-indicator"}));
  EXPECT_EQ(windows.size, std::make_pair(320, 130));
  EXPECT_EQ(windows.moves, (std::vector<std::pair<double, double>>{{1888, 378}}));
  EXPECT_TRUE(windows.on_top);
}

TEST_F(IndicatorCommandsTest, TheIndicatorsOwnMonitorWinsOverThePrimary) {
  windows.current = Monitor{"left", -1920, 0, 1920, 1080, 1.0, false};
  ASSERT_TRUE(show_connected_indicator_pinned(windows));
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
      {"set_size", "set_size failed: no display", 1},
      {"set_position", "set_position failed: no display", 2},
      {"set_always_on_top", "set_always_on_top failed: no display", 3},
  };
  for (const Case& c : cases) {
    FakeWindows fresh;
    fresh.windows = windows.windows;
    fresh.primary = kFullHd;
    fresh.failures[c.failing] = "no display";
    EXPECT_EQ(show_connected_indicator_pinned(fresh).error(), c.text);
    EXPECT_EQ(fresh.ops.size(), c.ops_done) << c.failing;
  }
  windows.fail_show = "connected-indicator";
  EXPECT_EQ(show_connected_indicator_pinned(windows).error(), "show failed: show refused");
}

TEST_F(IndicatorCommandsTest, ADisplayThatPlacesWindowsItselfGetsNoIndicator) {
  windows.places = false;
  const std::string text = "the connected indicator cannot be placed on this display";
  EXPECT_EQ(show_connected_indicator_pinned(windows).error(), text);
  EXPECT_EQ(slide(true).error(), text);
  EXPECT_TRUE(windows.visible.empty());
  EXPECT_TRUE(windows.moves.empty());
}

TEST_F(IndicatorCommandsTest, NoIndicatorOrNoMonitor) {
  windows.primary.reset();
  EXPECT_EQ(show_connected_indicator_pinned(windows).error(), "no monitor info available");
  EXPECT_EQ(slide(true).error(), "no monitor info available");
  windows.primary = kFullHd;
  windows.failures["primary_monitor"] = "gone";
  EXPECT_EQ(show_connected_indicator_pinned(windows).error(), "no monitor info available");
  windows.windows.erase("connected-indicator");
  EXPECT_EQ(show_connected_indicator_pinned(windows).error(),
            "connected-indicator window not registered");
  EXPECT_EQ(slide(false).error(), "connected-indicator window not registered");
  EXPECT_TRUE(windows.ops.empty());
}

TEST_F(IndicatorCommandsTest, SlideOutThenInFromTheCanonicalSpots) {
  ASSERT_TRUE(slide(true));
  ASSERT_EQ(windows.moves.size(), 12u);
  EXPECT_EQ(xs(), slide_frames(1888, 1600));
  for (const auto& [x, y] : windows.moves) EXPECT_EQ(y, 378);
  // Out again: it jumps back to the tab and slides out once more.
  ASSERT_TRUE(slide(true));
  EXPECT_EQ(windows.moves[12].first, slide_frames(1888, 1600).front());
  windows.moves.clear();
  ASSERT_TRUE(slide(false));
  EXPECT_EQ(xs(), slide_frames(1600, 1888));
  // The slide never touches size, keep-above or visibility.
  EXPECT_EQ(windows.size, std::make_pair(0, 0));
  EXPECT_FALSE(windows.on_top);
  EXPECT_TRUE(windows.visible.empty());
}

TEST_F(IndicatorCommandsTest, AFailingMoveEndsTheSlideAndKeepsEarlierFrames) {
  windows.moves_before_failure = 5;
  EXPECT_EQ(slide(true).error(), "set_position failed: move refused");
  EXPECT_EQ(windows.moves.size(), 5u);
}

TEST_F(IndicatorCommandsTest, TwoSlidesAtOnceBothPlayEveryFrame) {
  std::optional<Result<Json>> first;
  runtime.spawn<Result<Json>>(
      slide_connected_indicator(windows, true), [&](Result<Json> r) { first = r; },
      [](std::exception_ptr) -> Result<Json> { return Error{"escaped"}; });
  ASSERT_TRUE(slide(false));
  while (!first) g_main_context_iteration(nullptr, TRUE);
  EXPECT_TRUE(*first);
  EXPECT_EQ(windows.moves.size(), 24u);
}

// Two monitors side by side: pinned on the left one, the indicator's slides
// stay there, and nothing of it ever shows on (or takes the pointer from)
// the right one.
TEST_F(IndicatorCommandsTest, SlidesStayOnThePinnedMonitorAndNothingReachesItsNeighbour) {
  Monitor left = kFullHd;
  left.primary = true;
  Monitor right = kFullHd;
  right.x = 1920;
  right.primary = false;
  windows.monitors = {left, right};
  windows.primary = left;

  ASSERT_TRUE(show_connected_indicator_pinned(windows));
  EXPECT_EQ(xs(), (std::vector<double>{1888}));
  EXPECT_EQ(windows.visible_widths, (std::vector<int>{32}));
  for (const bool expanded : {true, false, true}) {
    windows.moves.clear();
    windows.visible_widths.clear();
    ASSERT_TRUE(slide(expanded));
    EXPECT_EQ(xs(), expanded ? slide_frames(1888, 1600) : slide_frames(1600, 1888));
    const int last = windows.visible_widths.back();
    EXPECT_EQ(last, expanded ? 320 : 32);
    for (size_t i = 1; i < windows.visible_widths.size(); ++i) {
      EXPECT_EQ(windows.visible_widths[i] > windows.visible_widths[i - 1], expanded) << i;
    }
  }
}

}  // namespace
}  // namespace qualmor
