// Supervision behaviour that needs no daemon: spawning, the cache fast path,
// the stale-daemon check and the spawn lock's ordering. The runs against the
// stand-in daemon live in daemon_supervision_integration_test.cpp.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <pthread.h>

#include <boost/asio/detached.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/use_awaitable.hpp>

#include <set>
#include <thread>

#include "core/host_errors.hpp"
#include "daemon/process.hpp"
#include "daemon/resolve.hpp"
#include "daemon/supervision.hpp"
#include "daemon_test_support.hpp"

namespace qualmor {
namespace {

namespace fs = std::filesystem;
using test::TempDir;
using ::testing::HasSubstr;
using ::testing::Not;

class Supervision : public ::testing::Test {
 protected:
  ~Supervision() override { stop_daemon(state); }

  Result<EndpointDescriptor> start() { return test::run(pool, start_daemon(state)); }
  void cache(const EndpointDescriptor& endpoint) {
    state.cached_endpoint.with([&](auto& cached) { cached = endpoint; });
  }
  std::optional<EndpointDescriptor> cached() {
    return state.cached_endpoint.with([](auto& value) { return value; });
  }
  bool has_child() {
    return state.child.with([](auto& child) { return child.has_value(); });
  }
  void leave_endpoint_file(std::uint32_t pid) {
    test::write_file(data / "Qualmor/daemon-host.endpoint", test::endpoint_json(pid));
  }

  TempDir data;
  test::ScopedEnv xdg{"XDG_DATA_HOME", data.path().native()};
  test::ScopedEnv exe{"QUALMOR_DAEMON_EXE", (data / "no-daemon-here").native()};
  boost::asio::thread_pool pool{2};
  DaemonState state{pool.get_executor()};
};

std::set<std::string> fd_targets(pid_t pid) {
  std::set<std::string> targets;
  for (const auto& entry : fs::directory_iterator("/proc/" + std::to_string(pid) + "/fd")) {
    targets.insert(entry.path().filename().native() + "->" +
                   fs::read_symlink(entry.path()).native());
  }
  return targets;
}

std::string status_line(pid_t pid, const std::string& key) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(status, line);) {
    if (line.starts_with(key + ":")) return line;
  }
  return "";
}

// Spawned from a thread that blocks every signal, like the task runtime's
// workers, while this process holds a descriptor without close-on-exec.
TEST_F(Supervision, DaemonGetsNoArgumentsNullStdioNoStrayDescriptorsAndNoBlockedSignals) {
  const fs::path program = data / "fake-daemon";
  test::write_file(program, "#!/bin/sh\necho \"$#\" > \"$0.args\"\nexec sleep 600\n",
                   fs::perms::owner_all);
  const int stray = ::open("/dev/null", O_RDONLY);  // No O_CLOEXEC on purpose.
  ASSERT_GE(stray, 0);

  Result<DaemonChild> spawned = Error{""};
  std::thread worker([&] {
    sigset_t all;
    sigfillset(&all);
    pthread_sigmask(SIG_BLOCK, &all, nullptr);
    spawned = spawn_with_null_stdio(program);
  });
  worker.join();
  ::close(stray);
  ASSERT_TRUE(spawned.ok()) << spawned.error();
  state.child.with([&](auto& child) { child = spawned.value(); });  // Ended by the fixture.

  // The daemon is its keeper's only child.
  pid_t pid = 0;
  const bool exec_seen = test::eventually([&] {
    const auto children = test::children_of(spawned->pid);
    if (children.size() != 1) return false;
    pid = children[0];
    std::error_code error;
    return fs::read_symlink("/proc/" + std::to_string(pid) + "/exe", error).filename() == "sleep";
  });
  ASSERT_TRUE(exec_seen);
  // `sleep` opens files of its own while it starts (the locale tables), so
  // wait for its descriptors to settle; an inherited one never goes away.
  const std::set<std::string> null_stdio{"0->/dev/null", "1->/dev/null", "2->/dev/null"};
  std::set<std::string> descriptors;
  test::eventually([&] { return (descriptors = fd_targets(pid)) == null_stdio; },
                   std::chrono::seconds(2));
  EXPECT_EQ(descriptors, null_stdio);
  EXPECT_EQ(status_line(pid, "SigBlk"), "SigBlk:\t0000000000000000");
  std::ifstream args(program.native() + ".args");
  std::string count;
  std::getline(args, count);
  EXPECT_EQ(count, "0");
}

// A daemon started through a wrapper script, as a distribution would ship
// it, with helpers of its own: one in its process group, one in a session of
// its own. It writes the pids of all three, one a line, to "$0.pids".
const char* const kWrappedDaemon =
    "#!/bin/sh\n"
    "sleep 600 &\n"
    "echo $! > \"$0.tmp\"\n"
    "setsid sleep 600 &\n"
    "echo $! >> \"$0.tmp\"\n"
    "echo $$ >> \"$0.tmp\"\n"
    "mv \"$0.tmp\" \"$0.pids\"\n"
    "wait\n";

std::vector<pid_t> started_tree(const fs::path& program) {
  std::vector<pid_t> pids;
  test::eventually([&] {
    std::ifstream file(program.native() + ".pids");
    pids.clear();
    for (pid_t pid; file >> pid;) pids.push_back(pid);
    return pids.size() == 3;
  });
  return pids;
}

// Gone means reaped too: the keeper reaps what it ends, so nothing is left
// as a zombie either.
bool all_gone(const std::vector<pid_t>& pids) {
  return test::eventually([&] {
    for (const pid_t pid : pids)
      if (test::process_state(pid) != 0) return false;
    return true;
  });
}

TEST_F(Supervision, EndingTheDaemonEndsItsWholeTree) {
  const fs::path program = data / "wrapper";
  test::write_file(program, kWrappedDaemon, fs::perms::owner_all);
  const auto spawned = spawn_with_null_stdio(program);
  ASSERT_TRUE(spawned.ok()) << spawned.error();
  state.child.with([&](auto& child) { child = spawned.value(); });
  const auto tree = started_tree(program);
  ASSERT_EQ(tree.size(), 3u);

  kill_and_reap_child(state);

  EXPECT_FALSE(has_child());
  EXPECT_EQ(test::process_state(spawned->pid), 0);
  EXPECT_TRUE(all_gone(tree));
}

// Started with this variable set, the binary plays a shell before any test
// runs: it starts the daemon the variable names and waits to be killed.
const bool kPlaysShell = [] {
  const char* program = std::getenv("QUALMOR_TEST_SHELL_DAEMON");
  if (program == nullptr) return false;
  if (!spawn_with_null_stdio(program).ok()) std::_Exit(1);
  for (;;) ::pause();
}();

// A shell killed outright cannot end anything itself: its daemon's tree must
// end all the same.
TEST(DaemonTree, EndsWithAShellKilledOutright) {
  TempDir data;
  const fs::path program = data / "wrapper";
  test::write_file(program, kWrappedDaemon, fs::perms::owner_all);
  std::optional<test::TestProcess> shell;
  {
    test::ScopedEnv plays_shell("QUALMOR_TEST_SHELL_DAEMON", program.native());
    shell.emplace(std::vector<std::string>{current_exe_path().value()});
  }
  const auto tree = started_tree(program);
  ASSERT_EQ(tree.size(), 3u);

  ::kill(shell->pid(), SIGKILL);
  EXPECT_TRUE(test::eventually([&] { return !shell->running(); }));
  EXPECT_TRUE(all_gone(tree));
}

// A daemon that ends before it announces itself will never announce itself:
// the start fails at once with how it ended, long before the wait is over.
TEST_F(Supervision, DaemonThatEndsBeforeAnnouncingFailsTheStartWithItsStatus) {
  const struct {
    const char* script;
    const char* error;
    const char* raw_status;
  } cases[] = {
      {"exit 3", "daemon exited before writing endpoint file: exit status 3", "768"},
      {"kill -KILL $$", "daemon exited before writing endpoint file: signal 9 (SIGKILL)", "9"},
  };
  state.endpoint_wait = std::chrono::seconds(15);
  const fs::path program = data / "short-lived";
  test::ScopedEnv override_exe("QUALMOR_DAEMON_EXE", program.native());
  for (const auto& c : cases) {
    test::write_file(program, std::string("#!/bin/sh\n") + c.script + "\n", fs::perms::owner_all);
    ::testing::internal::CaptureStderr();
    const auto result = start();
    const std::string log = ::testing::internal::GetCapturedStderr();

    ASSERT_FALSE(result.ok()) << c.script;
    EXPECT_EQ(result.error(), c.error);
    EXPECT_EQ(result.failure().code, host_error::kDaemonFailed);
    EXPECT_THAT(log, HasSubstr(std::string(") exited with ") + c.raw_status + " — reaping zombie"));
    EXPECT_FALSE(has_child());
    EXPECT_FALSE(cached().has_value());
  }
}

TEST_F(Supervision, NonExecutableDaemonFailsToSpawnAndRecordsNoChild) {
  const fs::path program = data / "Qualmor.Host.Daemon";
  test::write_file(program, "#!/bin/sh\n");
  test::ScopedEnv override_exe("QUALMOR_DAEMON_EXE", program.native());

  ::testing::internal::CaptureStderr();
  const auto result = start();
  const std::string log = ::testing::internal::GetCapturedStderr();

  ASSERT_FALSE(result.ok());
  EXPECT_EQ(result.error(), "spawn failed (" + program.native() + "): Permission denied");
  EXPECT_EQ(result.failure().code, host_error::kDaemonFailed);
  EXPECT_THAT(log, HasSubstr("[pondra] spawning daemon: " + program.native() + "\n"));
  EXPECT_FALSE(has_child());
  EXPECT_FALSE(cached().has_value());
}

TEST_F(Supervision, ResolverErrorIsReturnedAndNothingIsSpawned) {
  ::testing::internal::CaptureStderr();
  const auto result = start();
  const std::string log = ::testing::internal::GetCapturedStderr();

  ASSERT_FALSE(result.ok());
  EXPECT_EQ(result.error(), "QUALMOR_DAEMON_EXE points to non-existent file: " +
                                (data / "no-daemon-here").native());
  EXPECT_THAT(log, Not(HasSubstr("spawning daemon")));
  EXPECT_FALSE(has_child());
}

// The endpoint file names another process and no daemon could be started, so
// only the cache can produce this answer.
TEST_F(Supervision, LiveCachedDaemonIsReturnedWithoutReadingTheFile) {
  const EndpointDescriptor live{"host", "ws://127.0.0.1:1/", "cached", std::uint32_t(::getpid()),
                                "1"};
  cache(live);
  leave_endpoint_file(1);

  const auto result = start();
  ASSERT_TRUE(result.ok()) << result.error();
  EXPECT_EQ(result.value(), live);
  EXPECT_EQ(cached(), live);
}

// 0 is no process, and ids above the largest pid would reach a process group
// through kill(); all must count as dead without a signal being sent.
TEST_F(Supervision, CachedIdsThatNameNoSingleProcessAreDead) {
  for (const std::uint32_t pid : {0u, 2147483648u, 4294967295u}) {
    cache({"host", "ws://127.0.0.1:1/", "t", pid, "1"});
    ::testing::internal::CaptureStderr();
    const auto result = start();
    const std::string log = ::testing::internal::GetCapturedStderr();

    EXPECT_FALSE(result.ok()) << pid;
    EXPECT_THAT(log, HasSubstr("[pondra] cached daemon pid " + std::to_string(pid) +
                               " is dead — invalidating endpoint cache\n"));
    EXPECT_FALSE(cached().has_value());
  }
}

// Neither an unrelated program nor one merely called like the daemon is the
// daemon this shell resolved.
TEST_F(Supervision, StaleFileNamingAProcessThatIsNotTheResolvedDaemonSignalsNothing) {
  const fs::path resolved = data / "bin/Qualmor.Host.Daemon";
  const fs::path namesake = data / "elsewhere/Qualmor.Host.Daemon";
  for (const auto& copy : {resolved, namesake}) {
    fs::create_directories(copy.parent_path());
    fs::copy_file("/bin/sleep", copy);
  }
  test::TestProcess unrelated({"/bin/sleep", "600"});
  test::TestProcess called_alike({namesake.native(), "600"});
  for (auto* process : {&unrelated, &called_alike}) {
    ASSERT_GT(process->pid(), 0);
    leave_endpoint_file(std::uint32_t(process->pid()));
    kill_stale_daemon_from_endpoint(resolved);
    EXPECT_TRUE(process->running());
  }

  // The shell itself is not even considered.
  leave_endpoint_file(std::uint32_t(::getpid()));
  ::testing::internal::CaptureStderr();
  kill_stale_daemon_from_endpoint(current_exe_path().value());
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
}

// A daemon is recognised by running the very file the resolver chose, under
// whatever name and through whatever path led to it; its name alone counts
// for nothing.
TEST_F(Supervision, DaemonIdentityIsTheResolvedFile) {
  fs::create_directories(data / "bin");
  fs::copy_file("/bin/sleep", data / "bin/Qualmor.Host.Daemon");
  fs::copy_file("/bin/sleep", data / "bin/my-daemon");
  fs::create_symlink(data / "bin/my-daemon", data / "link-to-daemon");
  test::TestProcess named({(data / "bin/Qualmor.Host.Daemon").native(), "600"});
  test::TestProcess renamed({(data / "bin/my-daemon").native(), "600"});
  test::TestProcess unrelated({"/bin/sleep", "600"});
  ASSERT_TRUE(test::eventually(
      [&] { return is_running_host_daemon(named.pid(), data / "bin/Qualmor.Host.Daemon"); }));
  ASSERT_TRUE(test::eventually(
      [&] { return is_running_host_daemon(renamed.pid(), data / "bin/my-daemon"); }));

  const struct {
    pid_t pid;
    fs::path resolved;
    bool daemon;
  } cases[] = {
      {named.pid(), {}, false},
      {named.pid(), data / "bin/my-daemon", false},
      {named.pid(), "/usr/lib/qualmor-host/Qualmor.Host.Daemon", false},
      {renamed.pid(), {}, false},
      {renamed.pid(), data / "link-to-daemon", true},
      {renamed.pid(), data / "bin/../bin/my-daemon", true},
      {unrelated.pid(), data / "bin/my-daemon", false},
      {::getpid(), "/proc/self/exe", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(is_running_host_daemon(std::uint32_t(c.pid), c.resolved), c.daemon)
        << c.pid << " " << c.resolved;
  }
}

// A copy of sleep as the resolved daemon passes the identity check. Started
// with SIGTERM ignored it needs the SIGKILL that follows the grace period.
TEST_F(Supervision, StaleDaemonIsTerminatedOrKilled) {
  const fs::path fake = data / "bin/Qualmor.Host.Daemon";
  fs::create_directories(fake.parent_path());
  fs::copy_file("/bin/sleep", fake);
  for (const bool ignores_sigterm : {false, true}) {
    if (ignores_sigterm) ::signal(SIGTERM, SIG_IGN);  // Inherited through exec.
    test::TestProcess orphan({fake.native(), "600"});
    ::signal(SIGTERM, SIG_DFL);
    ASSERT_TRUE(test::eventually([&] { return is_running_host_daemon(orphan.pid(), fake); }));
    leave_endpoint_file(orphan.pid());

    ::testing::internal::CaptureStderr();
    kill_stale_daemon_from_endpoint(fake);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(),
              "[pondra] previous endpoint file points at pid " + std::to_string(orphan.pid()) +
                  " — killing stale orphan if alive\n");
    EXPECT_TRUE(test::eventually([&] { return !orphan.running(); })) << ignores_sigterm;
    EXPECT_TRUE(fs::exists(data / "Qualmor/daemon-host.endpoint"));
  }
}

TEST(SpawnLock, AdmitsWaitersOneAtATimeInArrivalOrder) {
  boost::asio::io_context io;
  AsyncLock lock(io.get_executor());
  std::vector<int> order;
  int inside = 0;
  bool overlapped = false;
  const auto waiter = [&](int id) -> boost::asio::awaitable<void> {
    auto held = co_await lock.lock();
    overlapped |= ++inside > 1;
    order.push_back(id);
    boost::asio::steady_timer pause(io, std::chrono::milliseconds(1));
    co_await pause.async_wait(boost::asio::use_awaitable);
    --inside;
  };
  for (int id = 1; id <= 5; ++id) {
    boost::asio::co_spawn(io, waiter(id), boost::asio::detached);
    io.poll();  // Let this waiter queue up before the next one arrives.
  }
  io.run();
  EXPECT_EQ(order, (std::vector<int>{1, 2, 3, 4, 5}));
  EXPECT_FALSE(overlapped);
}

}  // namespace
}  // namespace qualmor
