#include <gtest/gtest.h>

#include <map>

#include "endpoint_file.hpp"
#include "faults.hpp"
#include "paths.hpp"
#include "rpc.hpp"
#include "test_support.hpp"

namespace qualmor::standin {
namespace {

using testing::ScopedEnv;

TEST(EndpointPath, FollowsTheShellsLocationRule) {
  struct Case {
    std::optional<std::string> xdg, home;
    std::string expected;
  };
  const Case cases[] = {
      {"/data/xdg", "/home/u", "/data/xdg/Qualmor/daemon-host.endpoint"},
      {std::nullopt, "/home/u", "/home/u/.local/share/Qualmor/daemon-host.endpoint"},
      // An empty XDG_DATA_HOME is used as it is: a path relative to the
      // working directory, and HOME is not consulted.
      {"", "/home/u", "Qualmor/daemon-host.endpoint"},
      {"rel/dir", "/home/u", "rel/dir/Qualmor/daemon-host.endpoint"},
      {std::nullopt, std::nullopt, "./Qualmor/daemon-host.endpoint"},
      {"\xff", std::nullopt, "./Qualmor/daemon-host.endpoint"},  // not Unicode: as if unset
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.expected);
    ScopedEnv xdg("XDG_DATA_HOME", c.xdg);
    ScopedEnv home("HOME", c.home);
    EXPECT_EQ(endpoint_path().string(), c.expected);
    EXPECT_EQ(settings_path().parent_path(), endpoint_path().parent_path());
  }
}

using Environment = std::map<std::string, std::string>;

std::function<const char*(const char*)> lookup_in(const Environment& env) {
  return [&env](const char* name) -> const char* {
    auto it = env.find(name);
    return it == env.end() ? nullptr : it->second.c_str();
  };
}

TEST(FaultSwitches, ReadTheirVariables) {
  Environment env = {
      {"QUALMOR_STANDIN_NO_ENDPOINT", "1"},
      {"QUALMOR_STANDIN_ENDPOINT_DELAY_MS", "1500"},
      {"QUALMOR_STANDIN_BAD_ENDPOINT", "duplicate"},
      {"QUALMOR_STANDIN_IGNORE_SIGTERM", "1"},
      {"QUALMOR_STANDIN_EXIT_AFTER_S", "3"},
      {"QUALMOR_STANDIN_DROP_AFTER_S", "4"},
      {"QUALMOR_STANDIN_ERROR_METHOD", "session.start"},
      {"QUALMOR_STANDIN_SILENT_METHOD", "ping"},
  };
  FaultSwitches f = read_fault_switches(lookup_in(env));
  EXPECT_TRUE(f.no_endpoint);
  EXPECT_EQ(f.endpoint_delay, std::chrono::milliseconds(1500));
  EXPECT_EQ(f.bad_endpoint, BadEndpoint::duplicate);
  EXPECT_TRUE(f.ignore_sigterm);
  EXPECT_EQ(f.exit_after, std::chrono::seconds(3));
  EXPECT_EQ(f.drop_after, std::chrono::seconds(4));
  EXPECT_EQ(f.error_method, "session.start");
  EXPECT_EQ(f.silent_method, "ping");
}

TEST(FaultSwitches, UnsetOrUnreadableValuesLeaveThemOff) {
  Environment env = {
      {"QUALMOR_STANDIN_NO_ENDPOINT", "yes"},      {"QUALMOR_STANDIN_ENDPOINT_DELAY_MS", "soon"},
      {"QUALMOR_STANDIN_BAD_ENDPOINT", "mangled"}, {"QUALMOR_STANDIN_EXIT_AFTER_S", "-2"},
      {"QUALMOR_STANDIN_DROP_AFTER_S", "4s"},
  };
  FaultSwitches f = read_fault_switches(lookup_in(env));
  EXPECT_FALSE(f.no_endpoint);
  EXPECT_EQ(f.endpoint_delay.count(), 0);
  EXPECT_EQ(f.bad_endpoint, BadEndpoint::none);
  EXPECT_FALSE(f.ignore_sigterm);
  EXPECT_FALSE(f.exit_after || f.drop_after);
  EXPECT_TRUE(f.error_method.empty() && f.silent_method.empty());
}

const EndpointDescriptor kEndpoint{"host", "ws://127.0.0.1:4000/rpc", "tok", 4242, "1"};

TEST(EndpointText, WritesTheFiveMembers) {
  json doc = json::parse(endpoint_text(kEndpoint, BadEndpoint::none));
  EXPECT_EQ(doc, (json{{"Role", "host"},
                       {"Url", "ws://127.0.0.1:4000/rpc"},
                       {"Token", "tok"},
                       {"ProcessId", 4242},
                       {"SchemaVersion", "1"}}));
}

TEST(EndpointText, DefectiveVariantsAreEachUnreadableInTheirOwnWay) {
  EXPECT_FALSE(json::accept(endpoint_text(kEndpoint, BadEndpoint::truncated)));

  json wrong = json::parse(endpoint_text(kEndpoint, BadEndpoint::wrongtype));
  EXPECT_TRUE(wrong["SchemaVersion"].is_number());

  // A lenient reader keeps one of the two members; a strict one must refuse.
  std::string duplicate = endpoint_text(kEndpoint, BadEndpoint::duplicate);
  ASSERT_TRUE(json::accept(duplicate));
  size_t first = duplicate.find("\"Role\"");
  EXPECT_NE(duplicate.find("\"Role\"", first + 1), std::string::npos);
}

}  // namespace
}  // namespace qualmor::standin
