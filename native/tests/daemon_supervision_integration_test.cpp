// Supervision against the stand-in daemon (built as Qualmor.Host.Daemon in the
// build root) and its fault switches: real processes, real endpoint files.
#include <dirent.h>
#include <glib.h>
#include <gtest/gtest.h>

#include <future>

#include "core/host_errors.hpp"
#include "daemon/daemon_commands.hpp"
#include "daemon/heartbeat.hpp"
#include "daemon/supervision.hpp"
#include "daemon_test_support.hpp"

namespace qualmor {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;
using ::testing::Not;
using namespace std::chrono_literals;

// Runs real daemon processes through start_daemon, stop_daemon and restart_daemon_in_place, then
// checks what they leave behind: processes in /proc, the endpoint file, the cached descriptor, log
// lines and command replies. The StandIn fixture points the data directory and the daemon path at
// its own values through the environment, and DaemonState carries the child, the cache and the
// restart policy between calls. The test's direct child is a keeper and the daemon is the keeper's
// child, so child_pid() and an endpoint's ProcessId are different pids. Commands reaches the same
// state through the dispatcher, and its invoke() has to pump the GLib loop before a reply can
// arrive.
const fs::path kStandIn = fs::path(QUALMOR_BUILD_DIR) / "Qualmor.Host.Daemon";
// SetUp unsets every name listed here. A new switch belongs in the list too, or a value left in
// the caller's environment would reach the daemons under test.
constexpr const char* kFaultSwitches[] = {
    "QUALMOR_STANDIN_NO_ENDPOINT",  "QUALMOR_STANDIN_ENDPOINT_DELAY_MS",
    "QUALMOR_STANDIN_BAD_ENDPOINT", "QUALMOR_STANDIN_IGNORE_SIGTERM",
    "QUALMOR_STANDIN_EXIT_AFTER_S", "QUALMOR_STANDIN_DROP_AFTER_S",
    "QUALMOR_STANDIN_ERROR_METHOD", "QUALMOR_STANDIN_SILENT_METHOD"};

struct Child {
  pid_t pid;
  char state;
};

// Every process whose parent is this test process.
std::vector<Child> children() {
  std::vector<Child> found;
  for (const auto& entry : fs::directory_iterator("/proc")) {
    const std::string name = entry.path().filename();
    // Process directories in /proc have purely numeric names; the rest, such as "self" or
    // "meminfo", is skipped.
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    std::ifstream stat(entry.path() / "stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    // The command name stands in parentheses and may itself contain spaces or ')', so the last one
    // marks its end: "12 (a) b) S 7" gives state S and parent 7. A process that vanished after the
    // listing reads as empty text and is skipped.
    const auto paren = text.rfind(')');
    if (paren == std::string::npos) continue;
    std::istringstream rest(text.substr(paren + 2));
    char state = 0;
    pid_t parent = 0;
    rest >> state >> parent;
    // A zombie keeps its stat entry until it is reaped, so an empty result shows that children
    // were reaped and not merely ended.
    if (parent == ::getpid()) found.push_back({std::stoi(name), state});
  }
  return found;
}

// The count includes the descriptor the iterator itself holds on the directory. That one is there
// on every call, so two results can be compared, but a single result is one too high.
size_t open_descriptors() {
  return static_cast<size_t>(
      std::distance(fs::directory_iterator("/proc/self/fd"), fs::directory_iterator()));
}

class StandIn : public ::testing::Test {
 protected:
  void SetUp() override {
    // GoogleTest still calls TearDown after a skip here, so stop_daemon has to cope with a state
    // that has no child.
    if (!fs::exists(kStandIn)) GTEST_SKIP() << "stand-in daemon not built at " << kStandIn;
    for (const char* name : kFaultSwitches)
      switches.emplace_back(std::make_unique<test::ScopedEnv>(name, std::nullopt));
  }
  // Runs before the fixture's members are destroyed, so the daemon is ended while the runtime and
  // the scratch directory still exist.
  void TearDown() override { stop_daemon(state); }

  Result<EndpointDescriptor> start() { return test::run(runtime.executor(), start_daemon(state)); }
  // This is the keeper's pid. Use daemon_pid() for comparisons with an endpoint's ProcessId.
  std::optional<pid_t> child_pid() {
    return state.child.with(
        [](auto& child) { return child ? std::optional<pid_t>(child->pid) : std::nullopt; });
  }
  // The daemon itself: the only child of the keeper the shell started.
  std::optional<pid_t> daemon_pid() {
    const auto keeper = child_pid();
    if (!keeper) return std::nullopt;
    const auto found = test::children_of(*keeper);
    // No child, or more than one, gives nullopt, so a comparison with the expected pid fails
    // instead of picking one of several.
    return found.size() == 1 ? std::optional<pid_t>(found[0]) : std::nullopt;
  }
  bool cache_empty() {
    return state.cached_endpoint.with([](auto& cached) { return !cached.has_value(); });
  }
  fs::path endpoint_file() const { return data / "Qualmor/daemon-host.endpoint"; }

  // Member order matters: xdg needs the directory's path, and state needs the runtime's executor.
  // Destruction runs backwards, so state goes first and the directory is removed last, after the
  // environment is restored.
  test::TempDir data;
  test::ScopedEnv xdg{"XDG_DATA_HOME", data.path().native()};
  test::ScopedEnv exe{"QUALMOR_DAEMON_EXE", kStandIn.native()};
  // Held by pointer because ScopedEnv can be neither copied nor moved, which a growing vector
  // would require.
  std::vector<std::unique_ptr<test::ScopedEnv>> switches;
  TaskRuntime runtime;
  DaemonState state{runtime.executor()};
};

TEST_F(StandIn, ConcurrentStartsShareOneDaemonAndLaterStartsReuseIt) {
  std::vector<std::future<std::optional<Result<EndpointDescriptor>>>> calls;
  for (int i = 0; i < 3; ++i) {
    // Spawned by hand because test::run would wait for one call before making the next, and the
    // three starts would not overlap.
    calls.push_back(boost::asio::co_spawn(
        runtime.executor(), test::optional_result(start_daemon(state)), boost::asio::use_future));
  }
  std::vector<Result<EndpointDescriptor>> results;
  for (auto& call : calls) results.push_back(*call.get());
  for (const auto& result : results) {
    ASSERT_TRUE(result.ok()) << result.error();
    EXPECT_EQ(result.value(), results[0].value());
  }
  EXPECT_EQ(children().size(), 1u);
  EXPECT_EQ(daemon_pid(), pid_t(results[0]->ProcessId));

  // With its daemon alive the cache answers: no file is read, nothing starts.
  fs::remove(endpoint_file());
  const auto again = start();
  ASSERT_TRUE(again.ok()) << again.error();
  EXPECT_EQ(again.value(), results[0].value());
  EXPECT_EQ(children().size(), 1u);
}

TEST_F(StandIn, DaemonThatExitsIsReapedAndReplaced) {
  std::optional<Result<EndpointDescriptor>> first;
  {
    // The daemon gets its environment when it is spawned, so the switch affects this start and is
    // gone again for the replacement below.
    test::ScopedEnv exit_soon("QUALMOR_STANDIN_EXIT_AFTER_S", "1");
    first = start();
  }
  ASSERT_TRUE(first->ok()) << first->error();
  const std::uint32_t old_pid = first->value().ProcessId;
  const pid_t keeper = child_pid().value();
  // Exited (its keeper with it, with its status), and still waiting for the
  // shell to reap it.
  ASSERT_TRUE(test::eventually([&] {
    // WNOWAIT leaves the zombie in place for the next start to reap. With WNOHANG, waitid also
    // returns 0 when nothing has exited yet, so si_pid is zeroed first and then compared.
    siginfo_t info{};
    return ::waitid(P_PID, id_t(keeper), &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
           info.si_pid == keeper;
  }));

  ::testing::internal::CaptureStderr();
  const auto second = start();
  const std::string log = ::testing::internal::GetCapturedStderr();

  ASSERT_TRUE(second.ok()) << second.error();
  // The two lines name different processes: the first the keeper that was reaped, the second the
  // daemon pid held in the cache.
  EXPECT_THAT(log, HasSubstr("[pondra] daemon child (pid " + std::to_string(keeper) +
                             ") exited with 0 — reaping zombie\n"
                             "[pondra] cached daemon pid " +
                             std::to_string(old_pid) + " is dead — invalidating endpoint cache\n"));
  EXPECT_NE(second->ProcessId, old_pid);
  EXPECT_TRUE(second->Token != first->value().Token) << "token unchanged";  // Never print it.
  EXPECT_EQ(test::process_state(pid_t(old_pid)), 0);
}

// Started again and again, a daemon that ends a second after its start is
// given up on after three quick ends; none after the first reaches a caller,
// and "try again" starts afresh.
TEST_F(StandIn, DaemonThatKeepsStoppingIsGivenUpAndTriedAgain) {
  state.restarts.with([](RestartPolicy& restarts) { restarts.limits.proving_time = 2s; });
  std::vector<pid_t> started;
  const auto spawns = [&] {
    if (auto pid = child_pid(); pid && (started.empty() || started.back() != *pid)) {
      started.push_back(*pid);
    }
  };
  std::optional<Result<EndpointDescriptor>> result;
  {
    test::ScopedEnv exit_soon("QUALMOR_STANDIN_EXIT_AFTER_S", "1");
    ASSERT_TRUE(start().ok());
    spawns();
    ASSERT_TRUE(test::eventually([&] { return test::process_state(started[0]) == 'Z'; }));
    auto pending = boost::asio::co_spawn(
        runtime.executor(), test::optional_result(start_daemon(state)), boost::asio::use_future);
    while (pending.wait_for(20ms) != std::future_status::ready) spawns();
    result = *pending.get();
  }
  ASSERT_FALSE(result->ok());
  EXPECT_EQ(result->error(), "daemon keeps stopping (ended 3 times in a row; last: exit status 0)");
  EXPECT_EQ(result->failure().code, host_error::kDaemonKeepsStopping);
  EXPECT_EQ(started.size(), 3u);
  EXPECT_TRUE(cache_empty());
  EXPECT_TRUE(children().empty());
  // Refused at once, without a new daemon.
  EXPECT_EQ(start().error(), result->error());
  EXPECT_TRUE(children().empty());

  const auto again = test::run(runtime.executor(), retry_daemon(state));
  ASSERT_TRUE(again.ok()) << again.error();
  EXPECT_EQ(children().size(), 1u);
}

// Ends the shell asks for are not the daemon's failures.
TEST_F(StandIn, StopsAndRestartsAreNotCounted) {
  // Each round stops a running daemon once. Four rounds make four ends, more than the three quick
  // ones that lead to a refusal in the test above.
  for (int round = 0; round < 4; ++round) {
    ASSERT_TRUE(start().ok());
    stop_daemon(state);
    ASSERT_TRUE(test::run(runtime.executor(), restart_daemon_in_place(state, [] {})).ok());
  }
  EXPECT_FALSE(state.restarts.with([](RestartPolicy& restarts) { return restarts.must_prove(); }));
}

TEST_F(StandIn, LateEndpointFileIsStillPickedUp) {
  test::ScopedEnv delay("QUALMOR_STANDIN_ENDPOINT_DELAY_MS", "1500");
  const auto result = start();
  ASSERT_TRUE(result.ok()) << result.error();
  EXPECT_EQ(daemon_pid(), pid_t(result->ProcessId));
}

// A daemon that writes no usable file is ended when the wait runs out: one
// daemon at a time, and none serving without a user interface.
class Unannounced : public StandIn,
                    public ::testing::WithParamInterface<std::pair<const char*, const char*>> {};

TEST_P(Unannounced, TimesOutEndsTheSilentDaemonAndTheNextAttemptStartsAnew) {
  state.endpoint_wait = std::chrono::seconds(1);
  std::optional<Result<EndpointDescriptor>> failed;
  {
    test::ScopedEnv fault(GetParam().first, GetParam().second);
    failed = start();
  }
  ASSERT_FALSE(failed->ok());
  EXPECT_EQ(failed->error(), "daemon did not write endpoint file within 1s");
  EXPECT_EQ(failed->failure().code, host_error::kDaemonFailed);
  EXPECT_TRUE(cache_empty());
  EXPECT_FALSE(child_pid().has_value());
  EXPECT_TRUE(children().empty());

  const auto next = start();
  ASSERT_TRUE(next.ok()) << next.error();
  EXPECT_EQ(children().size(), 1u);
}

// One case writes no file and the other a file that is not accepted. Both must run into the same
// timeout.
INSTANTIATE_TEST_SUITE_P(Faults, Unannounced,
                         ::testing::Values(std::pair("QUALMOR_STANDIN_NO_ENDPOINT", "1"),
                                           std::pair("QUALMOR_STANDIN_BAD_ENDPOINT", "duplicate")));

TEST_F(StandIn, LeftoverDaemonIgnoringSigtermIsKilledBeforeTheNewStart) {
  std::unique_ptr<test::TestProcess> orphan;
  {
    test::ScopedEnv stubborn("QUALMOR_STANDIN_IGNORE_SIGTERM", "1");
    // Started directly, without a keeper, but with the fixture's environment, so its endpoint file
    // lands where the next start looks for a leftover.
    orphan = std::make_unique<test::TestProcess>(std::vector<std::string>{kStandIn.native()});
  }
  // Until the file names this process, a start would have no leftover to find.
  ASSERT_TRUE(test::eventually([&] {
    const auto leftover = read_endpoint();
    return leftover.ok() && pid_t(leftover->ProcessId) == orphan->pid();
  }));

  ::testing::internal::CaptureStderr();
  const auto result = start();
  const std::string log = ::testing::internal::GetCapturedStderr();

  ASSERT_TRUE(result.ok()) << result.error();
  EXPECT_THAT(log, HasSubstr("[pondra] previous endpoint file points at pid " +
                             std::to_string(orphan->pid()) + " — killing stale orphan if alive\n"));
  // The orphan is this test's own child and stays a zombie after the kill until running() reaps
  // it, hence the polling.
  EXPECT_TRUE(test::eventually([&] { return !orphan->running(); }));
  EXPECT_NE(pid_t(result->ProcessId), orphan->pid());
}

TEST_F(StandIn, LeftoverFileNamingAnotherProcessOrTheShellSignalsNothing) {
  test::TestProcess unrelated({"/bin/sleep", "600"});
  // The second pid is the test process itself, so a signal sent there would hit the test run.
  for (const pid_t named : {unrelated.pid(), ::getpid()}) {
    test::write_file(endpoint_file(), test::endpoint_json(std::uint32_t(named)));
    const auto result = start();
    ASSERT_TRUE(result.ok()) << result.error();
    EXPECT_TRUE(unrelated.running());
    // Without this stop the next round would be answered from the cache and would not look at the
    // rewritten file.
    stop_daemon(state);
  }
}

// Through the host command table, as the web UI reaches it: results arrive on
// the GLib main loop.
class Commands : public StandIn {
 protected:
  void SetUp() override {
    // A skip inside the base leaves the base's SetUp only; the registration below still runs, and
    // GoogleTest then leaves out the test body.
    StandIn::SetUp();
    register_daemon_commands(
        dispatcher, state, [this](const std::string& event, const Json& payload) {
          EXPECT_EQ(std::this_thread::get_id(), main_thread);  // Window calls belong there.
          events.emplace_back(event, payload);
        });
  }

  Result<Json> invoke(const std::string& command) {
    std::optional<Result<Json>> reply;
    dispatcher.invoke(command, Json::object(), Caller{"main"},
                      [&](Result<Json> result) { reply = std::move(result); });
    // The condition does the work as well as the check: it drains GLib's default context without
    // blocking, then looks for the reply. Waiting without this pumping would time out, since
    // replies are delivered on that loop.
    test::eventually([&] {
      while (g_main_context_iteration(nullptr, FALSE)) {
      }
      return reply.has_value();
    });
    // A missing reply becomes an ordinary error, so callers fail with a message instead of reading
    // an empty optional.
    return reply ? *reply : Error{"no reply"};
  }

  Dispatcher dispatcher{runtime};
  // Taken while the fixture is constructed, on the same thread that later pumps the loop in
  // invoke().
  const std::thread::id main_thread = std::this_thread::get_id();
  std::vector<std::pair<std::string, Json>> events;
};

TEST_F(Commands, RestartReplacesTheChildAndAnnouncesItOnce) {
  const auto first = invoke("start_daemon");
  ASSERT_TRUE(first.ok()) << first.error();
  std::vector<std::string> keys;
  for (const auto& item : first->items()) keys.push_back(item.key());
  // The order is checked along with the names; a Json type that sorted its keys would put
  // ProcessId first and fail here.
  EXPECT_EQ(keys, (std::vector<std::string>{"Role", "Url", "Token", "ProcessId", "SchemaVersion"}));
  const pid_t old_pid = first.value()["ProcessId"].get<pid_t>();
  // A start that brought up a new daemon is news to every page too.
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].first, "daemon-respawned");
  // Cleared so that the next count covers the restart alone.
  events.clear();

  const auto second = invoke("restart_daemon_in_place");
  ASSERT_TRUE(second.ok()) << second.error();
  EXPECT_EQ(test::process_state(old_pid), 0);  // Killed and reaped, no zombie left.
  EXPECT_NE(second.value()["ProcessId"], first.value()["ProcessId"]);
  EXPECT_TRUE(second.value()["Token"] != first.value()["Token"]) << "token unchanged";
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].first, "daemon-respawned");
  EXPECT_TRUE(events[0].second.is_null());

  // A restart whose spawn fails reports it, announces nothing and keeps nothing.
  test::ScopedEnv missing("QUALMOR_DAEMON_EXE", (data / "missing").native());
  const auto failed = invoke("restart_daemon_in_place");
  ASSERT_FALSE(failed.ok());
  EXPECT_EQ(failed.error(),
            "QUALMOR_DAEMON_EXE points to non-existent file: " + (data / "missing").native());
  // Still the one event from the successful restart.
  EXPECT_EQ(events.size(), 1u);
  EXPECT_FALSE(child_pid().has_value());
  EXPECT_TRUE(cache_empty());
  // The old daemon is ended even though its replacement could not be started.
  EXPECT_EQ(test::process_state(second.value()["ProcessId"].get<pid_t>()), 0);
}

// The restart waits for a spawn in progress instead of taking its daemon
// away: the waiting start gets its daemon, and only one daemon is left.
TEST_F(Commands, RestartDuringAPendingStartLetsTheStartFinish) {
  // Leaves a window of 700 ms between the child's appearance and the end of the start, in which
  // the restart is issued.
  test::ScopedEnv slow("QUALMOR_STANDIN_ENDPOINT_DELAY_MS", "700");
  std::optional<Result<Json>> started;
  dispatcher.invoke("start_daemon", Json::object(), Caller{"splash"},
                    [&](Result<Json> result) { started = std::move(result); });
  // Does not pump the main loop, so the start's reply cannot be delivered before the restart has
  // been requested.
  ASSERT_TRUE(test::eventually([&] { return child_pid().has_value(); }));
  const auto restarted = invoke("restart_daemon_in_place");
  // The loop pumped for the restart's reply must have delivered the start's reply by then as well.
  ASSERT_TRUE(started.has_value());
  ASSERT_TRUE(started->ok()) << started->error();
  ASSERT_TRUE(restarted.ok()) << restarted.error();
  EXPECT_NE(restarted.value()["ProcessId"], started->value()["ProcessId"]);
  EXPECT_EQ(children().size(), 1u);
  EXPECT_EQ(events.size(), 2u);  // One for each new daemon.
}

TEST_F(Commands, StopEndsTheChildAndLeavesTheEndpointFile) {
  const auto started = invoke("start_daemon");
  ASSERT_TRUE(started.ok()) << started.error();
  const auto stopped = invoke("stop_daemon");
  ASSERT_TRUE(stopped.ok()) << stopped.error();
  EXPECT_TRUE(stopped->is_null());
  EXPECT_EQ(test::process_state(started.value()["ProcessId"].get<pid_t>()), 0);
  EXPECT_TRUE(fs::exists(endpoint_file()));
  EXPECT_TRUE(cache_empty());
  EXPECT_TRUE(invoke("stop_daemon").ok());  // Nothing left to stop: still fine.
}

// The real daemon frozen and woken under the shell's heartbeat: the verdicts
// follow it, and a daemon that stays frozen is ended through its keeper and
// counted against the restart policy.
TEST_F(StandIn, HeartbeatFollowsAFrozenDaemonAndItIsEndedThroughItsKeeper) {
  const auto started = start();
  ASSERT_TRUE(started.ok()) << started.error();
  const auto pid = started->ProcessId;
  std::mutex lock;
  std::vector<bool> verdicts;
  const auto heard = [&] {
    std::lock_guard held(lock);
    return verdicts;
  };
  Heartbeat heartbeat(
      {.interval = 100ms, .deadline = 1000ms},
      [&] { return state.cached_endpoint.with([](const auto& cached) { return cached; }); },
      [&](std::uint32_t from, bool responding) {
        EXPECT_EQ(from, pid);
        std::lock_guard held(lock);
        verdicts.push_back(responding);
      });
  std::this_thread::sleep_for(1500ms);
  EXPECT_EQ(heard(), std::vector<bool>{}) << "an answering daemon is no news";

  // Said again while it stays silent; once when it answers again.
  ::kill(static_cast<pid_t>(pid), SIGSTOP);
  ASSERT_TRUE(test::eventually([&] { return heard().size() >= 2; }, 10s));
  ::kill(static_cast<pid_t>(pid), SIGCONT);
  ASSERT_TRUE(test::eventually([&] { return !heard().empty() && heard().back(); }, 10s));
  const auto woken = heard();
  EXPECT_EQ(std::count(woken.begin(), woken.end(), true), 1);
  EXPECT_FALSE(woken.front());

  ::kill(static_cast<pid_t>(pid), SIGSTOP);
  ASSERT_TRUE(test::eventually([&] { return heard().size() > woken.size(); }, 10s));
  EXPECT_FALSE(heard().back());
  const auto ends = state.restarts.with([](RestartPolicy& r) { return r.ends(); });
  const pid_t keeper = child_pid().value();
  EXPECT_FALSE(end_unanswering_daemon(state, pid + 1)) << "not the daemon handed out";
  EXPECT_TRUE(end_unanswering_daemon(state, pid));
  EXPECT_FALSE(child_pid().has_value());
  // Kept as the child's end, for a start that waits on it.
  EXPECT_EQ(state.last_exit.with([](const auto& last) { return last ? last->pid : 0; }), keeper);
  EXPECT_TRUE(cache_empty());
  EXPECT_FALSE(pid_alive(pid));
  EXPECT_EQ(state.restarts.with([](RestartPolicy& r) { return r.ends(); }), ends + 1);
}

// A message past the limit closes the heartbeat's connection with a log line;
// the next beat opens another, and the daemon is not taken for silent.
TEST_F(StandIn, HeartbeatRefusesAnOversizedMessageAndGoesOn) {
  ASSERT_TRUE(start().ok());
  std::atomic<int> verdicts = 0;
  ::testing::internal::CaptureStderr();
  {
    Heartbeat heartbeat(
        {.interval = 100ms, .deadline = 1000ms},
        [&] { return state.cached_endpoint.with([](const auto& cached) { return cached; }); },
        [&](std::uint32_t, bool) { ++verdicts; });
    std::this_thread::sleep_for(500ms);
    const std::string ctl =
        (fs::path(QUALMOR_BUILD_DIR) / "qualmor-standin-ctl").native() +
        " sim.emitLarge '{\"bytes\": " + std::to_string(kDaemonMessageMaxBytes + 1) +
        "}' > /dev/null";
    ASSERT_EQ(std::system(ctl.c_str()), 0);
    std::this_thread::sleep_for(1500ms);
  }
  const std::string log = ::testing::internal::GetCapturedStderr();
  EXPECT_THAT(log, HasSubstr("[pondra] " + daemon_message_too_large()));
  EXPECT_EQ(verdicts, 0);
}

TEST_F(StandIn, ManyStartStopCyclesLeaveNoZombieAndNoDescriptor) {
  ASSERT_TRUE(start().ok());  // Warm up: the runtime opens its timer and event descriptors lazily.
  stop_daemon(state);
  const size_t descriptors = open_descriptors();
  // A single descriptor leaked per cycle would add up to 200, well clear of the baseline taken
  // after the first full cycle.
  for (int cycle = 0; cycle < 200; ++cycle) {
    const auto result = start();
    ASSERT_TRUE(result.ok()) << "cycle " << cycle << ": " << result.error();
    stop_daemon(state);
  }
  EXPECT_TRUE(children().empty());
  EXPECT_EQ(open_descriptors(), descriptors);
}

}  // namespace
}  // namespace qualmor
