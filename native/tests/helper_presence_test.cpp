#include "presence/helper_presence.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>

#include "daemon_test_support.hpp"
#include "fake_windows.hpp"
#include "history/history_commands.hpp"

namespace qualmor {
namespace {

Monitor output(const char* connector, int x, int y, int width, int height, double scale = 1) {
  return Monitor{"model", x, y, width, height, scale, x == 0 && y == 0, connector};
}

// Two outputs side by side, main on the left one; the indicator shows on
// the right one until the test moves things.
class HelperPresenceTest : public ::testing::Test {
 protected:
  HelperPresenceTest() {
    windows.windows = {"main", "connected-indicator"};
    windows.visible = {"main"};
    windows.monitors = {output("DP-1", 0, 0, 1920, 1080), output("HDMI-1", 1920, 0, 2560, 1440)};
    windows.primary = windows.monitors[0];
    windows.on_monitor["main"] = windows.monitors[0];
    windows.current = windows.monitors[1];
  }

  bool did(const std::string& op) const {
    return std::find(windows.ops.begin(), windows.ops.end(), op) != windows.ops.end();
  }
  // Where the last pin put what shows of the indicator: its monitor's
  // output, its left edge and its width.
  std::tuple<std::string, double, int> last_pin() const {
    const EdgePin& pin = windows.pins.back();
    return {pin.monitor.connector, edge_pin_left(pin), pin.shown};
  }

  // Runs a slide as the dispatcher would, this thread serving as the main one.
  Result<Json> slide(bool expanded) { return slide(presence, expanded); }
  Result<Json> slide(HelperPresence& on, bool expanded) {
    std::optional<Result<Json>> result;
    runtime.spawn<Result<Json>>(
        on.slide(expanded), [&](Result<Json> r) { result = r; },
        [](std::exception_ptr) -> Result<Json> { return Error{"escaped"}; });
    while (!result) g_main_context_iteration(nullptr, TRUE);
    return *result;
  }

  FakeWindows windows;
  TrayRegistry tray;
  HelperPresence presence{windows, tray};
  TaskRuntime runtime{1};
};

TEST_F(HelperPresenceTest, AnArrivalParksTheTabAndMinimisesMainADepartureUndoesIt) {
  for (const bool unattended : {false, true}) {
    SCOPED_TRACE(unattended);
    windows.ops.clear();
    presence.arrived(unattended);
    EXPECT_EQ(last_pin(), std::make_tuple(std::string("HDMI-1"), 4448.0, 32));
    EXPECT_TRUE(windows.on_top && windows.is_in_view("connected-indicator"));
    EXPECT_TRUE(did("minimize:main") && tray.helper_connected);
    windows.ops.clear();
    presence.left();
    EXPECT_FALSE(windows.is_in_view("connected-indicator") || tray.helper_connected);
    // Only an attended session's end is told in main.
    EXPECT_EQ(did("show:main"), !unattended);
    EXPECT_EQ(did("focus:main"), !unattended);
  }
  // A departure with no helper here only takes an indicator away.
  windows.ops.clear();
  presence.left();
  EXPECT_EQ(windows.ops, std::vector<std::string>{"hide:connected-indicator"});
}

TEST_F(HelperPresenceTest, WhereTheIndicatorCannotShowMainComesIntoView) {
  windows.support.edge_panel = false;
  windows.visible.clear();
  presence.arrived(false);
  EXPECT_TRUE(windows.pins.empty());
  EXPECT_TRUE(did("show:main") && did("focus:main") && !did("minimize:main"));
  ASSERT_FALSE(windows.events.empty());
  EXPECT_EQ(windows.events.back(), std::make_pair(std::string("window-shown"), Json("main")));
  EXPECT_TRUE(tray.helper_connected);
  // Nothing to follow on such a display.
  windows.ops.clear();
  presence.desktop_changed();
  EXPECT_TRUE(windows.ops.empty());
}

// Each change of the desktop under a connected helper, collapsed and open:
// the indicator is at the right edge of the monitor it was on, found by its
// output's name, or of main's once that one is gone.
TEST_F(HelperPresenceTest, TheIndicatorFollowsEveryChangeOfTheMonitors) {
  struct Case {
    const char* change;
    std::vector<Monitor> monitors;
    std::string on;
    double right;  // the right edge it is pinned against
  };
  const std::vector<Case> cases = {
      {"resolution lowered",
       {output("DP-1", 0, 0, 1920, 1080), output("HDMI-1", 1920, 0, 1280, 720)},
       "HDMI-1",
       3200},
      {"scale 2",
       {output("DP-1", 0, 0, 1920, 1080), output("HDMI-1", 3840, 0, 2560, 1440, 2)},
       "HDMI-1",
       3200},
      {"moved to the left",
       {output("DP-1", 0, 0, 1920, 1080), output("HDMI-1", -2560, 0, 2560, 1440)},
       "HDMI-1",
       0},
      // For a moment both report one rectangle: the name tells them apart.
      {"same rectangle",
       {output("DP-1", 0, 0, 1920, 1080), output("HDMI-1", 0, 0, 1920, 1080)},
       "HDMI-1",
       1920},
      {"unplugged", {output("DP-1", 0, 0, 1920, 1080)}, "DP-1", 1920},
  };
  for (const bool expanded : {false, true}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(testing::Message() << c.change << (expanded ? " open" : " collapsed"));
      windows.monitors = {output("DP-1", 0, 0, 1920, 1080), output("HDMI-1", 1920, 0, 2560, 1440)};
      windows.on_monitor["main"] = windows.monitors[0];
      // A program that has not placed the indicator yet, which shows on HDMI-1.
      windows.moves.clear();
      HelperPresence fresh(windows, tray);
      fresh.arrived(false);
      if (expanded) {
        ASSERT_TRUE(slide(fresh, true));
      }
      windows.monitors = c.monitors;
      windows.on_monitor["main"] = c.monitors[0];
      windows.visible.clear();  // shown again whatever the desktop did to it
      fresh.desktop_changed();
      const int shown = expanded ? 320 : 32;
      EXPECT_EQ(last_pin(), std::make_tuple(c.on, c.right - shown, shown));
      EXPECT_TRUE(windows.is_in_view("connected-indicator"));
      fresh.left();
    }
  }
}

TEST_F(HelperPresenceTest, AnOpenPanelStaysOpenThroughAChangeAndTheNextHelperStartsCollapsed) {
  presence.arrived(false);
  ASSERT_TRUE(slide(true));
  windows.monitors[1] = output("HDMI-1", 1920, 0, 1280, 720);
  presence.desktop_changed();
  EXPECT_EQ(last_pin(), std::make_tuple(std::string("HDMI-1"), 2880.0, 320));
  // The helper leaves with the panel open; the next one finds the tab.
  presence.left();
  presence.arrived(false);
  EXPECT_EQ(last_pin(), std::make_tuple(std::string("HDMI-1"), 3168.0, 32));
}

TEST_F(HelperPresenceTest, ASlideUnderWayEndsWhenTheHelperLeaves) {
  presence.arrived(false);
  windows.pins.clear();
  std::optional<Result<Json>> slid;
  runtime.spawn<Result<Json>>(
      presence.slide(true), [&](Result<Json> r) { slid = r; },
      [](std::exception_ptr) -> Result<Json> { return Error{"escaped"}; });
  while (windows.pins.empty()) g_main_context_iteration(nullptr, TRUE);
  presence.left();
  presence.arrived(false);
  while (!slid) g_main_context_iteration(nullptr, TRUE);
  EXPECT_TRUE(*slid);
  // The first frame, then the new helper's tab; no frame of the old slide after it.
  EXPECT_LT(windows.pins.size(), 12u);
  EXPECT_EQ(last_pin(), std::make_tuple(std::string("HDMI-1"), 4448.0, 32));
}

// "End session" takes the indicator away at once; a stop the daemon did not
// confirm brings it back, unless the helper was reported gone meanwhile.
TEST_F(HelperPresenceTest, AnEndSessionTheDaemonRefusedShowsTheHelperAgain) {
  struct Case {
    bool left_meanwhile;
    bool shown_again;
  };
  for (const Case c : {Case{false, true}, Case{true, false}}) {
    SCOPED_TRACE(c.left_meanwhile);
    presence.arrived(true);
    presence.left(true);
    EXPECT_FALSE(windows.is_in_view("connected-indicator"));
    if (c.left_meanwhile) presence.left();
    presence.end_refused();
    EXPECT_EQ(windows.is_in_view("connected-indicator"), c.shown_again);
    EXPECT_EQ(tray.helper_connected, c.shown_again);
    presence.end_refused();  // told once
    presence.left();
  }
}

TEST_F(HelperPresenceTest, AnIndicatorTheDesktopClosedIsShownAgainWhileAHelperIsConnected) {
  EXPECT_FALSE(presence.indicator_closed());
  presence.arrived(false);
  windows.visible.erase("connected-indicator");
  EXPECT_TRUE(presence.indicator_closed());
  presence.desktop_changed();
  EXPECT_TRUE(windows.is_in_view("connected-indicator"));
}

TEST(IndicatorMonitorChoice, ItsOwnMonitorWhileThereElseMainsElseTheDefault) {
  const Monitor left = output("DP-1", 0, 0, 1920, 1080);
  const Monitor right = output("HDMI-1", 1920, 0, 1920, 1080);
  Monitor right_rescaled = right;
  right_rescaled.scale_factor = 2;
  EXPECT_EQ(choose_indicator_monitor({left, right_rescaled}, right, left)->scale_factor, 2);
  EXPECT_EQ(choose_indicator_monitor({left}, right, left)->connector, "DP-1");
  // Nothing placed yet: the indicator's own rule decides.
  EXPECT_FALSE(choose_indicator_monitor({left, right}, std::nullopt, left));
  // Without names, the rectangle tells.
  Monitor unnamed = left;
  unnamed.connector.clear();
  EXPECT_EQ(choose_indicator_monitor({unnamed}, unnamed, std::nullopt)->x, 0);
  EXPECT_FALSE(choose_indicator_monitor({}, right, left));
}

// The tray follows what the page reports, also where the history cannot be
// written (here its directory is a plain file).
TEST(HelperPresenceReports, FollowThePagesReportsWhateverTheHistoryManages) {
  test::TempDir temp;
  std::ofstream(temp.path() / "blocked") << "not a directory";
  TaskRuntime runtime{1};
  Dispatcher dispatcher(runtime);
  HistoryKeeper history{ConnectionHistory{temp.path() / "blocked"}};
  FakeWindows windows;
  windows.windows = {"main"};
  TrayRegistry tray;
  HelperPresence presence(windows, tray);
  register_history_commands(dispatcher, history, [&](HelperNews news, bool unattended) {
    if (news == HelperNews::Arrived) presence.arrived(unattended);
    if (news == HelperNews::Left || news == HelperNews::EndedByChoice)
      presence.left(news == HelperNews::EndedByChoice);
    if (news == HelperNews::EndRefused) presence.end_refused();
  });
  auto call = [&](const std::string& name, const Json& args) {
    dispatcher.invoke(name, args, Caller{"main"}, [](Result<Json>) {});
  };

  call("note_helper_connected", {{"sessionId", "42"}, {"unattended", true}});
  EXPECT_TRUE(presence.connected() && tray.helper_connected);
  call("note_helper_disconnected", {{"reason", "bored"}});
  EXPECT_TRUE(presence.connected());
  call("note_helper_disconnected", {{"reason", "endSession"}});
  EXPECT_FALSE(presence.connected() || tray.helper_connected);
  // Unattended: main stays out of the way.
  EXPECT_EQ(std::count(windows.ops.begin(), windows.ops.end(), "show:main"), 1);
  // The daemon did not stop the session: the helper is still connected.
  call("note_end_session_outcome", {{"confirmed", false}});
  EXPECT_TRUE(presence.connected() && tray.helper_connected);
}

TEST(HelperPresenceReports, MainStaysInViewWhileItIsTheOnlySignOfAHelper) {
  struct Case {
    bool connected;
    bool indicator_in_view;
    bool kept;
  };
  for (const Case c :
       {Case{false, false, false}, Case{true, true, false}, Case{true, false, true}}) {
    SCOPED_TRACE(testing::Message() << c.connected << c.indicator_in_view);
    FakeWindows windows;
    windows.windows = {"main", "connected-indicator"};
    windows.support.edge_panel = false;  // main stays the view of the session
    TrayRegistry tray;
    HelperPresence presence(windows, tray);
    if (c.connected) presence.arrived(false);
    windows.visible = {"main"};
    if (c.indicator_in_view) windows.visible.insert("connected-indicator");
    windows.ops.clear();
    windows.events.clear();
    EXPECT_EQ(presence.keep_main_on_close(), c.kept);
    EXPECT_EQ(windows.events.size(), c.kept ? 1u : 0u);
    if (c.kept) {
      EXPECT_EQ(windows.events[0].first, "main:kept-open");
      EXPECT_EQ(windows.ops, std::vector<std::string>{"focus:main"});
    }
  }
}

}  // namespace
}  // namespace qualmor
