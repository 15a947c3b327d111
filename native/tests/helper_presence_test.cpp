/*
 * Drives the helper presence state from both ends. The first test sends connect and disconnect
 * commands through a dispatcher and checks that the presence and the tray change together. The
 * second checks when closing the main window is turned into keeping it open, using fake windows
 * that log events and operations.
 */
#include "app/helper_presence.hpp"

#include <gtest/gtest.h>

#include <fstream>

#include "daemon_test_support.hpp"
#include "fake_windows.hpp"
#include "history/history_commands.hpp"

namespace qualmor {
namespace {

// The tray follows what the page reports, also where the history cannot be
// written (here its directory is a plain file).
TEST(HelperPresence, FollowsThePagesReportsWhateverTheHistoryManages) {
  test::TempDir temp;
  std::ofstream(temp.path() / "blocked") << "not a directory";
  TaskRuntime runtime{1};
  Dispatcher dispatcher(runtime);
  HistoryKeeper history{ConnectionHistory{temp.path() / "blocked"}};
  HelperPresence presence;
  TrayRegistry tray;
  register_history_commands(dispatcher, history, [&](bool connected) {
    note_helper_presence(presence, tray, connected);
  });
  auto call = [&](const std::string& name, const Json& args) {
    // Answers are dropped and no main loop is pumped, so the presence has to change inside invoke
    // itself, before the history thread replies.
    dispatcher.invoke(name, args, Caller{"main"}, [](Result<Json>) {});
  };

  call("note_helper_connected", {{"sessionId", "42"}, {"unattended", false}});
  EXPECT_TRUE(presence.connected && tray.helper_connected);
  // An unknown end reason must not count as an end, so the presence stays connected.
  call("note_helper_disconnected", {{"reason", "bored"}});
  EXPECT_TRUE(presence.connected);
  call("note_helper_disconnected", {{"reason", "endSession"}});
  EXPECT_FALSE(presence.connected || tray.helper_connected);
}

TEST(HelperPresence, MainStaysInViewWhileItIsTheOnlySignOfAHelper) {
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
    windows.visible = {"main"};
    if (c.indicator_in_view) windows.visible.insert("connected-indicator");
    EXPECT_EQ(keep_main_on_close(HelperPresence{c.connected}, windows), c.kept);
    // A kept window produces exactly one event; otherwise the page hears nothing.
    EXPECT_EQ(windows.events.size(), c.kept ? 1u : 0u);
    if (c.kept) {
      EXPECT_EQ(windows.events[0].first, "main:kept-open");
      EXPECT_EQ(windows.ops, std::vector<std::string>{"focus:main"});
    }
  }
}

}  // namespace
}  // namespace qualmor
