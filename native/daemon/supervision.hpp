#pragma once

#include <boost/asio/awaitable.hpp>

#include <functional>
#include <optional>

#include "core/result.hpp"
#include "daemon/state.hpp"
#include "endpoint/endpoint.hpp"

namespace qualmor {

// Reaps the child if it has exited; true when one was reaped.
bool reap_dead_child(DaemonState& state);

// Ends the child with its whole process tree and waits for it (blocking),
// leaving `child` empty. Failures are ignored. Used whenever the shell ends
// its daemon: stop, restart, quit and relaunch.
void kill_and_reap_child(DaemonState& state);

// Ends a daemon left running by an earlier run, as named by the endpoint file:
// SIGTERM, up to ten 50 ms probes, then SIGKILL. Blocks for up to about 0.7 s.
// Signals nothing unless the id names a running process of the file
// `resolved_exe` names (nothing at all when it is empty).
void kill_stale_daemon_from_endpoint(const std::filesystem::path& resolved_exe);

// One spawn sequence under `spawn_lock`: end a child that never announced
// itself, start the daemon and wait up to `endpoint_wait` for its endpoint
// file (a daemon that stays silent is ended; one that exits fails the start
// at once, with its status). A caller that waited for the lock gets the
// daemon the previous holder started. A daemon started after one that ended
// quickly is handed out only once it has stayed up (`RestartLimits`); once
// the shell has given up on a daemon that keeps stopping, this refuses with
// "daemon keeps stopping (…)". A new daemon is announced through
// `state.announce_started`.
boost::asio::awaitable<Result<EndpointDescriptor>> spawn_daemon_inner(DaemonState& state);

// The cheap path taken on every reconnection: reap, probe the cached daemon and
// copy its descriptor. Empty when a spawn is needed.
std::optional<EndpointDescriptor> cached_live_endpoint(DaemonState& state);

boost::asio::awaitable<Result<EndpointDescriptor>> start_daemon(DaemonState& state);

// Replaces the running daemon with a fresh one, under the spawn lock so that
// it never takes away a daemon another caller is waiting for. Being asked
// for, it starts the count of quick ends afresh. `announce_respawn` runs once
// the new daemon is handed out.
boost::asio::awaitable<Result<EndpointDescriptor>> restart_daemon_in_place(
    DaemonState& state, std::function<void()> announce_respawn);

// "Try again" after the shell gave up: the count of quick ends starts afresh
// and the daemon is started (or the running one returned).
boost::asio::awaitable<Result<EndpointDescriptor>> retry_daemon(DaemonState& state);

// Ends the child and forgets its endpoint. The endpoint file stays.
void stop_daemon(DaemonState& state);

// The daemon announced with `pid` stopped answering: unless another has
// taken its place meanwhile, it is ended through its keeper and forgotten,
// and counted as an end the shell did not ask for, so that the next start
// follows the restart policy (a daemon that keeps hanging is given up on
// like one that keeps crashing). True when it was ended.
bool end_unanswering_daemon(DaemonState& state, std::uint32_t pid);

}  // namespace qualmor
