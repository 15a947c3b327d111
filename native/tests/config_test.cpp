/*
 * Pins the values that build_app_config returns: the program's identity, its windows, the updater
 * endpoints and the access table. Each test builds its own configuration and compares it with
 * fixed values, so an intended change to one of these settings has to be made here as well.
 */
#include "app/config.hpp"

#include <gtest/gtest.h>

namespace qualmor {
namespace {

TEST(Config, IdentityAndWindowTableInCreationOrder) {
  const AppConfig config = build_app_config();
  EXPECT_EQ(config.identity.product_name, "Qualmor Host");
  EXPECT_EQ(config.identity.version, "0.5.2");
  EXPECT_EQ(config.identity.identifier, "com.qualmor.host");
  // An assertion, because the lines below index the table and must not run past its end.
  ASSERT_EQ(config.windows.size(), 3u);
  EXPECT_EQ(config.windows[0].label, "splash");
  EXPECT_EQ(config.windows[1].label, "main");
  EXPECT_EQ(config.windows[2].label, "connected-indicator");

  // window() returns a pointer that is null for an unknown label, as the last check of this test
  // shows.
  const WindowConfig& splash = *config.window("splash");
  EXPECT_EQ(splash.url, "/?window=splash");
  EXPECT_EQ(std::pair(splash.width, splash.height), std::pair(600, 480));
  EXPECT_TRUE(splash.visible && splash.centered && splash.focus);
  // With || under EXPECT_FALSE, both flags must be false; with && under EXPECT_TRUE, all must be
  // true.
  EXPECT_FALSE(splash.resizable || splash.decorations);

  const WindowConfig& main = *config.window("main");
  EXPECT_EQ(std::pair(main.width, main.height), std::pair(720, 560));
  // The minimum sizes are optional values: main opens at 720x560 and may shrink to 600x460.
  EXPECT_EQ(std::pair(*main.min_width, *main.min_height), std::pair(600, 460));
  // Of the three windows, splash alone starts visible.
  EXPECT_FALSE(main.visible);
  EXPECT_TRUE(main.resizable && main.decorations && main.centered);
  // Only main lives on in the tray when closed; the others go.
  EXPECT_TRUE(main.close_hides);
  EXPECT_FALSE(splash.close_hides || config.window("connected-indicator")->close_hides);

  const WindowConfig& indicator = *config.window("connected-indicator");
  EXPECT_EQ(indicator.title, "Remote-Support aktiv");
  EXPECT_EQ(std::pair(indicator.width, indicator.height), std::pair(320, 130));
  EXPECT_TRUE(indicator.transparent && indicator.always_on_top && indicator.skip_taskbar);
  EXPECT_FALSE(indicator.visible || indicator.focus || indicator.shadow || indicator.centered);

  // A label can be absent here and still have access rights: the access test below allows pairing
  // a command.
  EXPECT_EQ(config.window("pairing"), nullptr);
}

// The host name is left open, as it comes from the build settings; the scheme of the first
// endpoint and the path endings are fixed. {{target}} and {{arch}} must still be unfilled in the
// configuration. The endpoint for one target comes before the general one.
TEST(Config, UpdaterEndpointsComeFromTheBuildSettings) {
  const AppConfig config = build_app_config();
  ASSERT_EQ(config.updater.endpoints.size(), 2u);
  EXPECT_TRUE(config.updater.endpoints[0].starts_with("https://"));
  EXPECT_TRUE(config.updater.endpoints[0].ends_with(
      "/storage/releases/host/pondra/{{target}}-{{arch}}/latest.json"));
  EXPECT_TRUE(config.updater.endpoints[1].ends_with("/storage/releases/host/pondra-latest.json"));
  EXPECT_EQ(config.updater.windows_install_mode, "passive");
}

TEST(Config, AccessControlTable) {
  const AppConfig config = build_app_config();
  // The total catches a command added or dropped that the sample of cases below would miss.
  EXPECT_EQ(config.acl_commands.size(), 107u);
  struct Case {
    const char* label;
    const char* command;
    bool allowed;
  };
  // Reading visibility is allowed for all five labels tried, while show and set_size are refused
  // even to main. Labels match by exact case: Main is refused the version that main may read.
  const Case cases[] = {
      {"main", "plugin:window|is_visible", true},
      {"splash", "plugin:window|is_visible", true},
      {"connected-indicator", "plugin:window|is_visible", true},
      {"pairing", "plugin:window|is_visible", true},
      {"pairing-mgmt", "plugin:window|is_visible", true},
      {"main", "plugin:window|show", false},
      {"main", "plugin:window|set_size", false},
      {"main", "plugin:updater|check", false},
      {"main", "plugin:os|platform", false},
      {"main", "plugin:os|locale", true},
      {"main", "plugin:app|version", true},
      {"dev", "plugin:app|version", false},
      {"Main", "plugin:app|version", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(config.acl_allows(c.label, c.command), c.allowed) << c.label << " " << c.command;
  }
}

}  // namespace
}  // namespace qualmor
