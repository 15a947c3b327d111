#include "tray/main_in_reach.hpp"

#include <gio/gio.h>
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "busy_watcher.hpp"
#include "fake_windows.hpp"

namespace qualmor {
namespace {

using Ops = std::vector<std::string>;

// What the policy did through its hooks.
struct Record {
  std::optional<bool> close_minimizes;
  int installs = 0;
  std::vector<bool> announced;
};

ReachHooks recording(Record& record, bool install_works) {
  return {[&record](bool minimizes) { record.close_minimizes = minimizes; },
          [&record, install_works]() -> Status {
            ++record.installs;
            if (!install_works) return Error{"no indicator library"};
            return ok_status();
          },
          [&record](bool shown) { record.announced.push_back(shown); }};
}

// Main hidden, the splash gone: as after a quiet start, or main closed to the tray.
FakeWindows hidden_main() {
  FakeWindows windows;
  windows.windows = {"main"};
  return windows;
}

TEST(MainInReach, FollowsTheTrayHostAsItComesAndGoes) {
  struct Case {
    const char* name;
    std::vector<bool> hosts;
    bool install_works;
    bool close_minimizes;
    int installs;
    std::vector<bool> announced;
    Ops ops;
  };
  const Ops back_minimized = {"minimize:main", "show:main"};
  const Case cases[] = {
      {"a panel hosts the icon", {true}, true, false, 1, {true}, {}},
      {"no panel", {false}, true, true, 0, {false}, back_minimized},
      // The notice is given once, for the first answer; the icon installed once.
      {"the panel quits", {true, false}, true, true, 1, {true}, back_minimized},
      {"the panel comes back", {true, false, true}, true, false, 1, {true}, back_minimized},
      {"a panel but no icon", {true}, false, true, 1, {false}, back_minimized},
      // A failed icon is not tried again with every panel.
      {"still no icon", {true, false, true}, false, true, 1, {false}, back_minimized},
  };
  for (const Case& c : cases) {
    FakeWindows windows = hidden_main();
    Record record;
    MainInReach reach(windows, recording(record, c.install_works));
    for (bool host : c.hosts) reach.host_changed(host);
    EXPECT_EQ(record.close_minimizes, c.close_minimizes) << c.name;
    EXPECT_EQ(record.installs, c.installs) << c.name;
    EXPECT_EQ(record.announced, c.announced) << c.name;
    EXPECT_EQ(windows.ops, c.ops) << c.name;
  }
}

// Without a tray only a hidden main window that is ready comes back.
TEST(MainInReach, LeavesAloneAMainWindowInViewOrNotReady) {
  struct Case {
    const char* name;
    std::set<std::string, std::less<>> windows;
    std::set<std::string, std::less<>> visible;
  };
  const Case cases[] = {
      {"main in view", {"main"}, {"main"}},
      // Hidden because the splash has not handed over yet.
      {"the splash still up", {"splash", "main"}, {"splash"}},
      {"no main window", {"splash"}, {"splash"}},
  };
  for (const Case& c : cases) {
    FakeWindows windows;
    windows.windows = c.windows;
    windows.visible = c.visible;
    Record record;
    MainInReach reach(windows, recording(record, true));
    reach.host_changed(false);
    EXPECT_EQ(record.close_minimizes, true) << c.name;
    EXPECT_EQ(windows.ops, Ops{}) << c.name;
  }
}

// From the start, on a private session bus with or without a panel's watcher.
TEST(MainInReach, StartsWithTheAnswerOfTheSessionBus) {
  struct Case {
    const char* name;
    bool embedded_tray;
    bool watcher;
    bool install_works;
    int installs_at_once;
    std::vector<bool> announced;
  };
  const Case cases[] = {
      {"a panel", false, true, true, 0, {true}},
      {"no panel", false, false, true, 0, {false}},
      // The X11 system tray takes the icon at once; the notice waits for the bus.
      {"the X11 system tray", true, false, true, 1, {false}},
      // Nothing to wait for then.
      {"the X11 system tray, no icon", true, true, false, 1, {false}},
  };
  for (const Case& c : cases) {
    GTestDBus* session = g_test_dbus_new(G_TEST_DBUS_NONE);
    g_test_dbus_up(session);
    {
      std::optional<BusyWatcher> watcher;
      if (c.watcher) watcher.emplace(g_test_dbus_get_bus_address(session), 0);
      FakeWindows windows = hidden_main();
      windows.support.embedded_tray = c.embedded_tray;
      Record record;
      MainInReach reach(windows, recording(record, c.install_works));
      reach.start();
      EXPECT_EQ(record.installs, c.installs_at_once) << c.name;
      const gint64 deadline = g_get_monotonic_time() + 10 * G_USEC_PER_SEC;
      while (record.announced.empty() && g_get_monotonic_time() < deadline) {
        g_main_context_iteration(nullptr, FALSE);
        g_usleep(1000);
      }
      EXPECT_EQ(record.announced, c.announced) << c.name;
      EXPECT_EQ(record.close_minimizes, !c.announced.front()) << c.name;
    }
    g_test_dbus_down(session);
    g_object_unref(session);
  }
}

}  // namespace
}  // namespace qualmor
