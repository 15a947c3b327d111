/*
 * Checks the window and system commands by calling their functions directly, without a dispatcher.
 * The window tests set up which windows a fake window system holds, call a command, and compare
 * the operations and events the fake recorded. Because the operations are kept in order, they also
 * prove which step comes first and that a failure stops the later ones. The system tests need no
 * windows and compare answers and error texts.
 */
#include "app/window_commands.hpp"

#include <gtest/gtest.h>

#include "core/host_errors.hpp"
#include "fake_windows.hpp"

namespace qualmor {
namespace {

using Ops = std::vector<std::string>;

class WindowCommandsTest : public ::testing::Test {
 protected:
  AppConfig config = build_app_config();
  FakeWindows windows;
};

// The comparison fixes the order too: splash closes only after main is shown and focused. The
// indicator window is left alone.
TEST_F(WindowCommandsTest, CompleteSplashShowsMainAndClosesSplash) {
  windows.windows = {"splash", "main", "connected-indicator"};
  ASSERT_TRUE(complete_splash(windows));
  EXPECT_EQ(windows.ops, (Ops{"show:main", "focus:main", "close:splash"}));
  // Again, after the splash is gone: main is shown and focused, nothing else.
  windows.ops.clear();
  ASSERT_TRUE(complete_splash(windows));
  EXPECT_EQ(windows.ops, (Ops{"show:main", "focus:main"}));
  EXPECT_TRUE(windows.events.empty());
}

TEST_F(WindowCommandsTest, CompleteSplashFailures) {
  windows.windows = {"splash"};
  EXPECT_EQ(complete_splash(windows).failure().code, host_error::kWindowNotFound);
  EXPECT_EQ(complete_splash(windows).error(), "main window not found");
  windows.windows = {"splash", "main"};
  // Makes the fake refuse to show main. Splash must survive this, so that a failed start does not
  // leave the user without a window.
  windows.fail_show = "main";
  EXPECT_EQ(complete_splash(windows).error(), "show refused");
  EXPECT_TRUE(windows.exists("splash"));
}

// An existing window is shown and focused; a missing one is first created from the config.
TEST_F(WindowCommandsTest, ShowWindowExistingOrRecreated) {
  windows.windows = {"main"};
  ASSERT_TRUE(show_window(windows, config, "main"));
  EXPECT_EQ(windows.ops, (Ops{"show:main", "focus:main"}));

  windows.ops.clear();
  ASSERT_TRUE(show_window(windows, config, "splash"));
  EXPECT_EQ(windows.ops, (Ops{"create:splash", "show:splash", "focus:splash"}));
  // Only ops was cleared, so events holds one entry from each call, and index 1 belongs to splash.
  ASSERT_EQ(windows.events.size(), 2u);
  EXPECT_EQ(windows.events[1].first, "window-shown");
  EXPECT_EQ(windows.events[1].second, "splash");
}

// A label without a config entry fails before any operation. A refused show comes after creation,
// so the window stays, but no event announces it.
TEST_F(WindowCommandsTest, ShowWindowFailures) {
  EXPECT_EQ(show_window(windows, config, "pairing").error(), "no window config for 'pairing'");
  EXPECT_EQ(show_window(windows, config, "pairing").failure().code, host_error::kWindowNotFound);
  EXPECT_TRUE(windows.ops.empty());
  windows.fail_show = "connected-indicator";
  EXPECT_EQ(show_window(windows, config, "connected-indicator").error(), "show refused");
  EXPECT_TRUE(windows.exists("connected-indicator"));  // created, left hidden
  EXPECT_TRUE(windows.events.empty());
}

TEST_F(WindowCommandsTest, MinimizeNeedsAWindow) {
  EXPECT_EQ(minimize_window(windows, "pairing").error(), "window 'pairing' not found");
  EXPECT_EQ(minimize_window(windows, "pairing").failure().code, host_error::kWindowNotFound);
  windows.windows = {"main"};
  EXPECT_TRUE(minimize_window(windows, "main"));
  EXPECT_EQ(windows.ops, (Ops{"minimize:main"}));
}

// Every URL fails here, so the text tells which check it reached: a match gets as far as the macOS
// message, the others stop at the allowlist.
TEST(SystemCommands, OpenSystemUrlAllowlist) {
  const std::string screen =
      "x-apple.systempreferences:com.apple.preference.security?Privacy_ScreenCapture";
  const std::string access =
      "x-apple.systempreferences:com.apple.preference.security?Privacy_Accessibility";
  // Guards the cut below: 76 characters are one short of the full URL and must not match, while
  // the full URL with "&more" added still does.
  ASSERT_EQ(screen.size(), 77u);
  const std::pair<std::string, const char*> cases[] = {
      {screen, "system URL opening only supported on macOS"},
      {access, "system URL opening only supported on macOS"},
      {screen + "&more", "system URL opening only supported on macOS"},
      {screen.substr(0, 76), nullptr},
      {"https://example.com", nullptr},
      {"", nullptr},
  };
  for (const auto& [url, text] : cases) {
    auto result = open_system_url(url);
    ASSERT_FALSE(result) << url;
    EXPECT_EQ(result.error(), text ? std::string(text) : "URL not in allowlist: " + url);
  }
}

// Comparing the dumped text checks the order of the keys as well as their values.
TEST(SystemCommands, MacPermissionsOnLinux) {
  EXPECT_EQ(check_mac_permissions().dump(),
            R"({"os":"linux","screenRecording":true,"accessibility":true,"allGranted":true})");
}

}  // namespace
}  // namespace qualmor
