#include "daemon/supervision.hpp"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <tuple>

#include "core/host_errors.hpp"
#include "core/log.hpp"
#include "daemon/process.hpp"
#include "daemon/resolve.hpp"
#include "endpoint/unicode.hpp"

namespace qualmor {
namespace {

using namespace std::chrono_literals;

constexpr auto kEndpointPoll = 100ms;
constexpr int kStaleProbes = 10;
constexpr auto kStaleProbeInterval = 50ms;
constexpr auto kAfterStaleKill = 200ms;

// Returns a copy of the cached descriptor while its daemon answers; a dead one
// is logged as "cached daemon pid {} {dead_note}" and dropped.
std::optional<EndpointDescriptor> take_live_cached(DaemonState& state, const char* dead_note) {
  return state.cached_endpoint.with([&](std::optional<EndpointDescriptor>& cached) {
    std::optional<EndpointDescriptor> live;
    if (!cached) return live;
    if (pid_alive(cached->ProcessId)) {
      live = *cached;
    } else {
      log_line("cached daemon pid " + std::to_string(cached->ProcessId) + " " + dead_note);
      cached.reset();
    }
    return live;
  });
}

void forget_cached_endpoint(DaemonState& state) {
  state.cached_endpoint.with([](std::optional<EndpointDescriptor>& cached) { cached.reset(); });
}

// Every end of the child that the shell did not bring about passes here.
void note_unasked_end(DaemonState& state, int status) {
  state.restarts.with([&](RestartPolicy& restarts) {
    if (restarts.ended_unasked(std::chrono::steady_clock::now(), status)) {
      log_line(restarts.refusal() + " — not starting it again until asked to try again");
    }
  });
}

// Forgets the child once `ended` gives its wait status (none: it runs on),
// for an end the shell did not ask for. The end is counted before the child's
// lock is let go, so that a start watching its daemon never sees the child
// gone without the count (it would take the end for a stop); and it is kept
// for a start waiting on that child, whoever reaped it. True when it ended.
bool take_unasked_end(DaemonState& state,
                      const std::function<std::optional<int>(const DaemonChild&)>& ended) {
  const auto exit = state.child.with([&](std::optional<DaemonChild>& child) {
    std::optional<ChildExit> exit;
    if (!child) return exit;
    const auto status = ended(*child);
    if (!status) return exit;
    exit = ChildExit{child->pid, *status};
    child.reset();
    note_unasked_end(state, *status);
    return exit;
  });
  if (!exit) return false;
  state.last_exit.with([&](std::optional<ChildExit>& last) { last = exit; });
  return true;
}

// Only a file written by the daemon about to start may end the wait.
void remove_endpoint_file() {
  std::error_code ignored;
  std::filesystem::remove(endpoint_path(), ignored);
}

}  // namespace

bool reap_dead_child(DaemonState& state) {
  return take_unasked_end(state, [](const DaemonChild& child) -> std::optional<int> {
    int status = 0;
    const pid_t reaped = ::waitpid(child.pid, &status, WNOHANG);
    if (reaped < 0) {
      log_line(std::string("try_wait err: ") + std::strerror(errno) +
               " — assuming child still alive");
      return std::nullopt;
    }
    if (reaped == 0) return std::nullopt;
    // The raw wait status, as waitpid reported it.
    log_line("daemon child (pid " + std::to_string(child.pid) + ") exited with " +
             std::to_string(status) + " — reaping zombie");
    if (child.lifeline >= 0) ::close(child.lifeline);
    return status;
  });
}

void kill_and_reap_child(DaemonState& state) {
  state.child.with([](std::optional<DaemonChild>& child) {
    if (!child) return;
    end_and_reap(*child);
    child.reset();
  });
}

void kill_stale_daemon_from_endpoint(const std::filesystem::path& resolved_exe) {
  const auto endpoint = read_endpoint();
  if (!endpoint) return;
  const std::uint32_t pid = endpoint->ProcessId;
  if (pid == 0 || pid == static_cast<std::uint32_t>(::getpid())) return;
  log_line("previous endpoint file points at pid " + std::to_string(pid) +
           " — killing stale orphan if alive");
  // The file may be left from an earlier run or an earlier boot, so its number
  // can name an unrelated process by now. This check also refuses ids that
  // kill() would take as a process group.
  if (!is_running_host_daemon(pid, resolved_exe)) return;
  const auto target = static_cast<pid_t>(pid);
  ::kill(target, SIGTERM);
  for (int probe = 0; probe < kStaleProbes; ++probe) {
    std::this_thread::sleep_for(kStaleProbeInterval);
    if (!pid_alive(pid)) break;
  }
  // Checked again: the id could have been reused while we waited.
  if (pid_alive(pid) && is_running_host_daemon(pid, resolved_exe)) {
    ::kill(target, SIGKILL);
    std::this_thread::sleep_for(kAfterStaleKill);
  }
}

namespace {

// The wait status of child `pid` once it has ended, whoever reaped it (the
// exit watcher may have been first).
std::optional<int> exit_status_of(DaemonState& state, pid_t pid) {
  reap_dead_child(state);
  return state.last_exit.with([&](const std::optional<ChildExit>& last) {
    return last && last->pid == pid ? std::optional<int>(last->status) : std::nullopt;
  });
}

// A daemon that wrote no endpoint file may have had nowhere to write it:
// then the failure says where, the one thing the person can change.
Error no_endpoint_error(std::string text) {
  if (auto problem = product_dir_problem()) text += " (" + *problem + ")";
  return Error{std::move(text), host_error::kDaemonFailed};
}

// Starts one daemon and waits for its announcement; the caller holds
// `spawn_lock` and decides when pages may have the endpoint.
boost::asio::awaitable<Result<EndpointDescriptor>> spawn_locked(DaemonState& state) {
  const auto exe = resolve_daemon_exe();
  if (!exe) co_return exe.failure();
  log_line("spawning daemon: " + lossy_utf8(exe->native()));
  // A child still recorded here never announced itself (or its announcement
  // is no longer believed): one daemon at a time, so it goes first.
  kill_and_reap_child(state);
  kill_stale_daemon_from_endpoint(exe.value());
  remove_endpoint_file();

  const auto spawned = spawn_with_null_stdio(exe.value());
  if (!spawned) co_return Error{spawned.error(), host_error::kDaemonFailed};
  const pid_t pid = spawned->pid;
  state.child.with([&](std::optional<DaemonChild>& child) { child = spawned.value(); });
  state.restarts.with(
      [](RestartPolicy& restarts) { restarts.spawned(std::chrono::steady_clock::now()); });
  if (state.watch_child) state.watch_child(pid);

  const auto deadline = std::chrono::steady_clock::now() + state.endpoint_wait;
  boost::asio::steady_timer timer(co_await boost::asio::this_coro::executor);
  for (;;) {
    if (std::chrono::steady_clock::now() >= deadline) {
      // A daemon that cannot be reached is a remote-access service without
      // a user interface: it is not left running.
      kill_and_reap_child(state);
      const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(state.endpoint_wait);
      co_return no_endpoint_error("daemon did not write endpoint file within " +
                                  std::to_string(seconds.count()) + "s");
    }
    // A file caught half-written fails to parse and is simply read again.
    auto endpoint = read_endpoint();
    if (endpoint) co_return std::move(endpoint).value();
    // A daemon that has ended will write nothing: waiting on would only keep
    // the person in front of the splash.
    if (const auto status = exit_status_of(state, pid)) {
      co_return no_endpoint_error("daemon exited before writing endpoint file: " +
                                  describe_wait_status(*status));
    }
    timer.expires_after(kEndpointPoll);
    co_await timer.async_wait(boost::asio::use_awaitable);
  }
}

enum class Proving { stayed_up, ended, taken_away };

// A daemon started after its predecessor ended quickly is watched until it
// has run for the proving time; pages get nothing from it meanwhile.
boost::asio::awaitable<Proving> prove(DaemonState& state) {
  const auto [must, proven_at, ends] = state.restarts.with([](RestartPolicy& restarts) {
    return std::tuple(restarts.must_prove(), restarts.proven_at(), restarts.ends());
  });
  if (!must) co_return Proving::stayed_up;
  boost::asio::steady_timer timer(co_await boost::asio::this_coro::executor);
  for (;;) {
    reap_dead_child(state);
    if (!state.child.with([](std::optional<DaemonChild>& child) { return child.has_value(); })) {
      // By value: clang 14 cannot capture a structured binding.
      const bool ended =
          state.restarts.with([before = ends](RestartPolicy& r) { return r.ends() != before; });
      co_return ended ? Proving::ended : Proving::taken_away;
    }
    if (std::chrono::steady_clock::now() >= proven_at) co_return Proving::stayed_up;
    timer.expires_after(kEndpointPoll);
    co_await timer.async_wait(boost::asio::use_awaitable);
  }
}

// The spawn sequence under `spawn_lock`: reuse a daemon a concurrent caller
// has just started, else start daemons until one stays up or the shell gives
// up on them. Only a daemon that stayed up is cached and announced.
boost::asio::awaitable<Result<EndpointDescriptor>> spawn_checked(
    DaemonState& state, const std::function<void()>& announce) {
  reap_dead_child(state);
  if (auto live = take_live_cached(state, "is dead inside spawn-lock — invalidating")) {
    co_return *live;
  }
  for (;;) {
    const auto refusal = state.restarts.with([](RestartPolicy& restarts) {
      return restarts.given_up() ? std::optional(restarts.refusal()) : std::nullopt;
    });
    if (refusal) co_return Error{*refusal, host_error::kDaemonKeepsStopping};
    auto endpoint = co_await spawn_locked(state);
    if (!endpoint) co_return endpoint;
    const Proving proving = co_await prove(state);
    if (proving == Proving::taken_away) {
      co_return Error{"daemon was stopped while it started", host_error::kDaemonFailed};
    }
    if (proving == Proving::ended) continue;
    state.cached_endpoint.with(
        [&](std::optional<EndpointDescriptor>& cached) { cached = endpoint.value(); });
    state.restarts.with(
        [](RestartPolicy& restarts) { restarts.handed_out(std::chrono::steady_clock::now()); });
    if (announce) announce();
    co_return endpoint;
  }
}

}  // namespace

boost::asio::awaitable<Result<EndpointDescriptor>> spawn_daemon_inner(DaemonState& state) {
  const auto held = co_await state.spawn_lock.lock();
  co_return co_await spawn_checked(state, state.announce_started);
}

std::optional<EndpointDescriptor> cached_live_endpoint(DaemonState& state) {
  reap_dead_child(state);
  return take_live_cached(state, "is dead — invalidating endpoint cache");
}

boost::asio::awaitable<Result<EndpointDescriptor>> start_daemon(DaemonState& state) {
  if (auto live = cached_live_endpoint(state)) co_return *live;
  co_return co_await spawn_daemon_inner(state);
}

boost::asio::awaitable<Result<EndpointDescriptor>> restart_daemon_in_place(
    DaemonState& state, std::function<void()> announce_respawn) {
  log_line("restart_daemon_in_place: tearing down current daemon");
  // Torn down under the spawn lock: a spawn still waiting for its daemon's
  // endpoint file must not lose that daemon (and run into the 8 s limit).
  const auto held = co_await state.spawn_lock.lock();
  kill_and_reap_child(state);
  const auto exe = resolve_daemon_exe();
  kill_stale_daemon_from_endpoint(exe ? exe.value() : std::filesystem::path());
  forget_cached_endpoint(state);
  remove_endpoint_file();
  // Asked for by name: a daemon that had stopped too often gets another go.
  state.restarts.with([](RestartPolicy& restarts) { restarts.try_again(); });
  co_return co_await spawn_checked(state, announce_respawn);
}

boost::asio::awaitable<Result<EndpointDescriptor>> retry_daemon(DaemonState& state) {
  log_line("trying the daemon again");
  state.restarts.with([](RestartPolicy& restarts) { restarts.try_again(); });
  co_return co_await start_daemon(state);
}

void stop_daemon(DaemonState& state) {
  kill_and_reap_child(state);
  forget_cached_endpoint(state);
}

bool end_unanswering_daemon(DaemonState& state, std::uint32_t pid) {
  const bool current = state.cached_endpoint.with([pid](std::optional<EndpointDescriptor>& cached) {
    if (!cached || cached->ProcessId != pid) return false;
    cached.reset();
    return true;
  });
  if (!current) return false;
  log_line("ending daemon pid " + std::to_string(pid) + ", which does not respond");
  take_unasked_end(state, [](const DaemonChild& child) { return end_and_reap(child); });
  return true;
}

}  // namespace qualmor
