/*
 * Checks that the daemon's path is the shell's directory plus a fixed file name, first through the
 * function and then through the registered host command.
 */
#include "daemon/daemon_commands.hpp"

#include <gtest/gtest.h>

#include <optional>

#include "daemon/resolve.hpp"

namespace qualmor {
namespace {

namespace fs = std::filesystem;

TEST(BundledDaemonPath, BesideTheShell) {
  struct Case {
    fs::path exe;
    std::string expected;
  };
  // In the last case the byte ff is not UTF-8 and becomes the replacement character, ef bf bd.
  const Case cases[] = {
      {"/usr/lib/qualmor-host/qualmor-host", "/usr/lib/qualmor-host/Qualmor.Host.Daemon"},
      {"/qualmor-host", "/Qualmor.Host.Daemon"},
      {"/opt/a b/\xff/qualmor-host", "/opt/a b/\xef\xbf\xbd/Qualmor.Host.Daemon"},
  };
  for (const auto& c : cases) {
    const auto path = bundled_daemon_path(c.exe);
    ASSERT_TRUE(path) << c.exe;
    EXPECT_EQ(path.value(), Json(c.expected)) << c.exe;
    // dump throws on text that is not UTF-8, so a raw path byte would break the reply.
    EXPECT_NO_THROW((void)path.value().dump());
  }
}

TEST(BundledDaemonPath, PassesOnWhyTheShellCannotBeFound) {
  EXPECT_EQ(bundled_daemon_path(Error{"no /proc/self/exe available. Is /proc mounted?"}).error(),
            "no /proc/self/exe available. Is /proc mounted?");
  // The root directory has no parent to look in.
  EXPECT_EQ(bundled_daemon_path(fs::path("/")).error(), "pondra exe has no parent");
}

TEST(BundledDaemonPath, IsAHostCommandWithoutArguments) {
  TaskRuntime runtime{1};
  Dispatcher dispatcher(runtime);
  DaemonState daemon{runtime.executor()};
  register_daemon_commands(dispatcher, daemon, [](const std::string&, const Json&) {});
  std::optional<Result<Json>> answer;
  dispatcher.invoke("bundled_daemon_path", Json::object(), Caller{"splash"},
                    [&answer](Result<Json> result) { answer = std::move(result); });
  // Nothing is waited for: the command has to answer within invoke, and the answer has to be a
  // success.
  ASSERT_TRUE(answer && *answer);
  // The test binary's own directory stands in for the installed one.
  EXPECT_EQ(answer->value().get<std::string>(),
            (current_exe_path().value().parent_path() / "Qualmor.Host.Daemon").string());
}

}  // namespace
}  // namespace qualmor
