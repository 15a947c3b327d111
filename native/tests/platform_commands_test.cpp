/*
 * Sends platform commands through a Dispatcher joined to the access table and a fake window
 * system, and checks the JSON or error text that comes back. The tests go through call(), which
 * turns the dispatcher's callback into a returned Result. One test walks a table of queries and
 * refusals, one follows an event subscription from listen to unlisten and then emits, and one
 * changes the locale in the environment. The fake belongs to the fixture, so each test starts with
 * fresh windows and empty records, while the environment is shared by the process and LC_ALL is
 * put back by the test that sets it.
 */
#include "app/platform_commands.hpp"

#include <gtest/gtest.h>

#include <cstdlib>

#include "fake_windows.hpp"

namespace qualmor {
namespace {

// The platform commands through the dispatcher the shell uses: the access
// check from the table, then the command, answered from a fake window system.
class PlatformCommandsTest : public ::testing::Test {
 protected:
  // Two windows that differ in visibility let a query show which one it was answered for: main is
  // visible, splash exists but is hidden.
  PlatformCommandsTest() {
    windows.windows = {"splash", "main"};
    windows.visible = {"main"};
    // Position and size are before scaling: with a scale factor of 2, x 600 and y 260 are answered
    // as 1200 and 520, and 720 by 560 as 1440 by 1120.
    windows.states["main"] = {.title = "Qualmor Host",
                              .focused = true,
                              .x = 600,
                              .y = 260,
                              .width = 720,
                              .height = 560,
                              .scale_factor = 2};
    // Monitor geometry is already in physical pixels, so 3840 by 2160 is answered unchanged in
    // spite of the scale 2.0.
    windows.current = Monitor{"DP-1", 0, 0, 3840, 2160, 2.0, true, ""};
    // Differs from the current monitor in its name alone, for which the answer carries null.
    windows.primary = Monitor{"", 0, 0, 3840, 2160, 2.0, true, ""};
    windows.monitors = {*windows.current, Monitor{"HDMI-1", 3840, 0, 1920, 1080, 1.0, false, ""}};
    register_platform_commands(dispatcher, windows, config);
  }

  // Sends one command as the window `label` and returns its answer. Nothing here runs a main loop
  // or waits, so the command has to answer before invoke returns; the callback also writes to a
  // local of this call.
  Result<Json> call(const std::string& label, const std::string& command, const Json& args,
                    bool user_action = false) {
    // Empty until the callback runs, which keeps "no answer" apart from an answer that is an
    // error. The checks on `answer` below test for presence, not for success.
    std::optional<Result<Json>> answer;
    dispatcher.invoke(command, args, Caller{label, user_action}, [&](Result<Json> result) {
      EXPECT_FALSE(answer) << command << " answered twice";
      answer = std::move(result);
    });
    // EXPECT rather than ASSERT, because a fatal assertion can't be used in a function that
    // returns a value. The error made up below lets the calling test go on to its own check.
    EXPECT_TRUE(answer) << command << " did not answer";
    return answer ? *answer : Result<Json>(Error{"no answer"});
  }

  // Members are built in this order: the runtime must exist before the dispatcher that is given
  // it, and the config before the access check reads it.
  const AppConfig config = build_app_config();
  TaskRuntime runtime{1};
  Dispatcher dispatcher{runtime, [this](const std::string& command, const Caller& caller) {
                          return check_access(config, command, caller);
                        }};
  FakeWindows windows;
};

// One call and its expected outcome. A non-null `error` selects the failure branch, and `ok` is
// then not looked at.
struct Case {
  const char* label;
  const char* command;
  Json args;
  Json ok;  // the answer, or null when `error` is expected
  const char* error = nullptr;
  bool user_action = false;  // sent by the link interception for the user's click
};

// All rows share one fixture, which works because none of them changes a window; the check on ops
// after the loop holds them to that.
TEST_F(PlatformCommandsTest, Answers) {
  const Json monitor_dp = {{"name", "DP-1"},
                           {"position", {{"x", 0}, {"y", 0}}},
                           {"size", {{"width", 3840}, {"height", 2160}}},
                           {"scaleFactor", 2.0}};
  const Json monitor_hdmi = {{"name", "HDMI-1"},
                             {"position", {{"x", 3840}, {"y", 0}}},
                             {"size", {{"width", 1920}, {"height", 1080}}},
                             {"scaleFactor", 1.0}};
  Json unnamed_primary = monitor_dp;
  unnamed_primary["name"] = nullptr;
  const Json object = Json::object();
  // Some rows fix the order of checks. The file URL is refused for its scheme when the user
  // clicked, but for the missing click when splash sends it without one, so the click is checked
  // first. "Main" is refused where "main" is allowed, so labels are case-sensitive. A label of 7
  // is not a string and falls back to the caller's window, hence true.
  const Case cases[] = {
      {"connected-indicator", "plugin:app|version", object, "0.5.2"},
      {"main", "plugin:app|name", object, "Qualmor Host"},
      {"main", "plugin:app|identifier", object, "com.qualmor.host"},
      // The caller's own window, unless a label names another.
      {"main", "plugin:window|is_visible", object, true},
      {"main", "plugin:window|is_visible", {{"label", "splash"}}, false},
      {"splash", "plugin:window|is_visible", {{"label", "main"}}, true},
      {"main", "plugin:window|is_visible", {{"label", 7}}, true},
      {"main", "plugin:window|is_focused", object, true},
      {"main", "plugin:window|is_decorated", object, true},
      {"main", "plugin:window|is_resizable", object, true},
      {"main", "plugin:window|is_maximized", object, false},
      {"main", "plugin:window|is_minimized", object, false},
      {"main", "plugin:window|title", object, "Qualmor Host"},
      {"main", "plugin:window|scale_factor", object, 2},
      // Geometry in physical pixels.
      {"main", "plugin:window|outer_position", object, {{"x", 1200}, {"y", 520}}},
      {"main", "plugin:window|inner_position", object, {{"x", 1200}, {"y", 520}}},
      {"main", "plugin:window|outer_size", object, {{"width", 1440}, {"height", 1120}}},
      {"main", "plugin:window|inner_size", object, {{"width", 1440}, {"height", 1120}}},
      {"main", "plugin:window|current_monitor", object, monitor_dp},
      {"main", "plugin:window|primary_monitor", object, unnamed_primary},
      {"main", "plugin:window|available_monitors", object, Json::array({monitor_dp, monitor_hdmi})},
      {"pairing", "plugin:window|is_visible", object, nullptr, "window 'pairing' not found"},
      {"main",
       "plugin:window|title",
       {{"label", "pairing"}},
       nullptr,
       "window 'pairing' not found"},
      {"main",
       "plugin:window|current_monitor",
       {{"label", "gone"}},
       nullptr,
       "window 'gone' not found"},
      // Refused by the table, whether the shell implements the command or not.
      {"splash", "plugin:window|show", object, nullptr,
       "Command plugin:window|show not allowed by ACL"},
      {"main", "plugin:updater|check", object, nullptr,
       "Command plugin:updater|check not allowed by ACL"},
      {"dev", "plugin:app|version", object, nullptr,
       "Command plugin:app|version not allowed by ACL"},
      {"Main", "plugin:window|is_visible", object, nullptr,
       "Command plugin:window|is_visible not allowed by ACL"},
      // Allowed, but not a command of this shell.
      {"main", "plugin:menu|new", object, nullptr, "Command plugin:menu|new not found"},
      // Not shaped like a platform command: an unknown host command.
      {"dev", "plugin:app", object, nullptr, "Command plugin:app not found"},
      // The shell's own commands are not subject to the table.
      {"dev", "no_such_command", object, nullptr, "Command no_such_command not found"},
      {"main", "plugin:event|listen", object, nullptr,
       "invalid args `event` for command `plugin:event|listen`: command plugin:event|listen "
       "missing required key event"},
      {"main",
       "plugin:event|emit",
       {{"event", "two words"}},
       nullptr,
       "invalid event name: two words"},
      {"main",
       "plugin:event|unlisten",
       {{"event", "x"}, {"eventId", "1"}},
       nullptr,
       "invalid args `eventId` for command `unlisten`: expected an integer"},
      {"main", "plugin:opener|open_url", object, nullptr,
       "invalid args `url` for command `plugin:opener|open_url`: command plugin:opener|open_url "
       "missing required key url"},
      {"main",
       "plugin:opener|open_url",
       {{"url", "file:///etc/passwd"}},
       nullptr,
       "URL not allowed: file:///etc/passwd",
       true},
      // A page script opening a link by itself, whatever the link.
      {"main",
       "plugin:opener|open_url",
       {{"url", "https://example.com/"}},
       nullptr,
       "links open only from the user's click"},
      {"splash",
       "plugin:opener|open_url",
       {{"url", "file:///etc/passwd"}},
       nullptr,
       "links open only from the user's click"},
  };
  for (const Case& c : cases) {
    // Names the row in a failure message, since all rows fail at the same few lines.
    const std::string what = std::string(c.label) + " " + c.command + " " + c.args.dump();
    const Result<Json> answer = call(c.label, c.command, c.args, c.user_action);
    if (c.error) {
      // Fatal, so that error() is not read from a successful answer; the other branch guards
      // value() in the same way.
      ASSERT_FALSE(answer) << what;
      EXPECT_EQ(answer.error(), c.error) << what;
    } else {
      ASSERT_TRUE(answer) << what << ": " << answer.error();
      EXPECT_EQ(answer.value(), c.ok) << what;
    }
  }
  EXPECT_TRUE(windows.ops.empty());  // queries change nothing
}

// Follows one subscription through the fake's listeners map, then checks what emit records.
TEST_F(PlatformCommandsTest, ListenUnlistenAndEmit) {
  const Result<Json> id = call("main", "plugin:event|listen", {{"event", "daemon-respawned"}});
  ASSERT_TRUE(id);
  // The id answered to the page is the key in the map. The fatal count check comes first because
  // at() throws on a missing key.
  ASSERT_EQ(windows.listeners.count(id.value().get<long>()), 1u);
  EXPECT_EQ(windows.listeners.at(id.value().get<long>()),
            (std::pair<std::string, std::string>{"main", "daemon-respawned"}));
  // A window without a page to listen in gets no subscription.
  EXPECT_EQ(call("pairing", "plugin:event|listen", {{"event", "x"}}).value(), 0);

  // Another window cannot drop main's subscription.
  const Json unlisten = {{"event", "daemon-respawned"}, {"eventId", id.value()}};
  // The call from splash succeeds, yet main's entry stays: the size is still 1 until main itself
  // sends the same arguments.
  EXPECT_TRUE(call("splash", "plugin:event|unlisten", unlisten));
  EXPECT_EQ(windows.listeners.size(), 1u);
  EXPECT_EQ(call("main", "plugin:event|unlisten", unlisten).value(), nullptr);
  EXPECT_TRUE(windows.listeners.empty());

  // Emitting answers null; the effect is seen in windows.events, in the order of the calls. The
  // second emit has no payload and is recorded with null.
  EXPECT_EQ(call("main", "plugin:event|emit", {{"event", "a:b"}, {"payload", {1, 2}}}).value(),
            nullptr);
  EXPECT_EQ(call("main", "plugin:event|emit", {{"event", "a:b"}}).value(), nullptr);
  ASSERT_EQ(windows.events.size(), 2u);
  EXPECT_EQ(windows.events[0], (std::pair<std::string, Json>{"a:b", Json{1, 2}}));
  EXPECT_EQ(windows.events[1], (std::pair<std::string, Json>{"a:b", nullptr}));
}

// The locale is read anew for each call: an answer kept from the first row would fail the second.
TEST_F(PlatformCommandsTest, LocaleAsATag) {
  const char* saved = std::getenv("LC_ALL");
  // Copied, because setenv may invalidate the string getenv returned. Afterwards `saved` is used
  // only to tell whether the variable was set.
  const std::string restore = saved ? saved : "";
  // GLib and gettext look at LANGUAGE before LC_ALL, so a value from the developer's session could
  // hide the one set below.
  unsetenv("LANGUAGE");
  // The codeset and the modifier are dropped and the underscore becomes a hyphen: de_CH.UTF-8
  // gives de-CH. C names no language, so it gives null with or without a codeset.
  const std::pair<const char*, Json> cases[] = {
      {"de_CH.UTF-8", "de-CH"},
      {"fr_FR@euro", "fr-FR"},
      {"C", nullptr},
      {"C.UTF-8", nullptr},
  };
  for (const auto& [locale, tag] : cases) {
    setenv("LC_ALL", locale, 1);
    EXPECT_EQ(call("main", "plugin:os|locale", Json::object()).value(), tag) << locale;
  }
  // A variable that was unset is removed again, not left behind with a value.
  if (saved) {
    setenv("LC_ALL", restore.c_str(), 1);
  } else {
    unsetenv("LC_ALL");
  }
}

}  // namespace
}  // namespace qualmor
