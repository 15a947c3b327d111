#include <gtest/gtest.h>

#include <map>

#include "endpoint_file.hpp"
#include "faults.hpp"
#include "host_settings.hpp"
#include "rpc.hpp"
#include "test_support.hpp"

namespace qualmor::standin {
namespace {

using testing::ScopedEnv;

// The location rule itself is the shared endpoint library's and is tested
// there; the stand-in only keeps its own state beside the endpoint file.
TEST(SettingsPath, LiesBesideTheEndpointFile) {
  using Value = std::optional<std::string>;
  for (const Value& xdg : {Value("/data/xdg"), Value(""), Value()}) {
    // Both guards end with each round, so the next value starts from the restored environment.
    // HOME is unset too, which leaves the empty and unset rounds with neither variable to build a
    // path from.
    ScopedEnv data_home("XDG_DATA_HOME", xdg);
    ScopedEnv home("HOME", std::nullopt);
    EXPECT_EQ(settings_path().parent_path(), endpoint_path().parent_path());
  }
}

using Environment = std::map<std::string, std::string>;

// The lambda keeps a reference to the map and returns pointers into its strings, so env must
// outlive the lookup and stay unchanged while it is used. A missing name gives nullptr, as getenv
// does.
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
  // The three durations differ (1500 ms, 3 s, 4 s), so a value read into the wrong field fails the
  // test.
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
  // Each value here fails in its own way: a word instead of "1", no number, an unknown variant, a
  // negative time, and digits with a trailing letter. "4s" must not pass as 4. The SIGTERM and
  // method switches are left out to cover unset variables.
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
  // Comparing parsed documents ignores member order and spacing, yet a missing, extra or
  // differently typed member still fails: ProcessId must be the number 4242 and SchemaVersion the
  // string "1".
  json doc = json::parse(endpoint_text(kEndpoint, BadEndpoint::none));
  EXPECT_EQ(doc, (json{{"Role", "host"},
                       {"Url", "ws://127.0.0.1:4000/rpc"},
                       {"Token", "tok"},
                       {"ProcessId", 4242},
                       {"SchemaVersion", "1"}}));
}

TEST(EndpointText, DefectiveVariantsAreEachUnreadableInTheirOwnWay) {
  EXPECT_FALSE(json::accept(endpoint_text(kEndpoint, BadEndpoint::truncated)));

  // This variant stays valid JSON, so parse succeeds; only the type of SchemaVersion is off.
  json wrong = json::parse(endpoint_text(kEndpoint, BadEndpoint::wrongtype));
  EXPECT_TRUE(wrong["SchemaVersion"].is_number());

  // A lenient reader keeps one of the two members; a strict one must refuse.
  std::string duplicate = endpoint_text(kEndpoint, BadEndpoint::duplicate);
  ASSERT_TRUE(json::accept(duplicate));
  // The search runs on the raw text because parsing would merge the repeated members. If "Role"
  // were absent, first + 1 would wrap to 0 and the second search would fail as well.
  size_t first = duplicate.find("\"Role\"");
  EXPECT_NE(duplicate.find("\"Role\"", first + 1), std::string::npos);
}

// What the stand-in writes is what the shell reads: the good file gives back
// the same descriptor through the shell's strict reader, every defective one
// is refused by it.
TEST(EndpointText, TheShellsReaderTakesTheGoodFileAndRefusesEveryDefectiveOne) {
  const auto good = parse_endpoint(endpoint_text(kEndpoint, BadEndpoint::none));
  // Stops the test here on failure, since value() below needs a successful result.
  ASSERT_TRUE(good.ok()) << good.error();
  EXPECT_TRUE(good.value() == kEndpoint);
  for (BadEndpoint bad : {BadEndpoint::truncated, BadEndpoint::duplicate, BadEndpoint::wrongtype}) {
    EXPECT_FALSE(parse_endpoint(endpoint_text(kEndpoint, bad)).ok()) << static_cast<int>(bad);
  }
}

}  // namespace
}  // namespace qualmor::standin
