#include "tray/tray_host_watch.hpp"

#include <gio/gio.h>
#include <gtest/gtest.h>

#include <vector>

#include "busy_watcher.hpp"

namespace qualmor {
namespace {

// Lists the whole sequence of reports: 25 failed reads must yield a single false and not one for
// each failure.
struct Case {
  int failures;
  std::vector<bool> reported;
};

class TrayHostWatchTest : public testing::TestWithParam<Case> {};

// However long the watcher stays busy, the panel it hosts is seen once it
// answers; until then the program knows of no tray.
TEST_P(TrayHostWatchTest, AWatcherBusyForAnyNumberOfReadsIsHeardOnceItAnswers) {
  GTestDBus* session = g_test_dbus_new(G_TEST_DBUS_NONE);
  // Also points DBUS_SESSION_BUS_ADDRESS at the private bus, which is how code that asks for the
  // session bus ends up there.
  g_test_dbus_up(session);
  {
    BusyWatcher watcher(g_test_dbus_get_bus_address(session), GetParam().failures);
    // Declared before the watch, whose callback writes to it, so it outlives the watch. The block
    // ends both bus users before the bus itself goes down.
    std::vector<bool> reported;
    TrayHostWatch watch([&reported](bool host) { reported.push_back(host); },
                        TrayHostWatchTiming{1000, 5, 20});
    const gint64 deadline = g_get_monotonic_time() + 10 * G_USEC_PER_SEC;
    // Waits for a true report or for ten seconds. The iteration doesn't block, so the deadline is
    // checked even when nothing happens on the bus.
    while ((reported.empty() || !reported.back()) && g_get_monotonic_time() < deadline) {
      g_main_context_iteration(nullptr, FALSE);
      g_usleep(1000);
    }
    EXPECT_EQ(reported, GetParam().reported);
  }
  g_test_dbus_down(session);
  g_object_unref(session);
}

INSTANTIATE_TEST_SUITE_P(Reads, TrayHostWatchTest,
                         testing::Values(Case{0, {true}},
                                         // more than a few retries' worth
                                         Case{25, {false, true}}));

}  // namespace
}  // namespace qualmor
