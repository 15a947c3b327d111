#pragma once

#include <sys/types.h>

#include <boost/asio/any_io_executor.hpp>

#include <chrono>
#include <functional>
#include <optional>
#include <utility>

#include "core/async_lock.hpp"
#include "core/guarded.hpp"
#include "daemon/process.hpp"
#include "daemon/restart_policy.hpp"
#include "endpoint/endpoint.hpp"

namespace qualmor {

// How a reaped child ended: its pid and raw wait status.
struct ChildExit {
  pid_t pid;
  int status;
};

// Everything the shell knows about its daemon, shared by all daemon commands.
// `cached_endpoint` and `child` are held only briefly and never together;
// `spawn_lock` is held across one whole spawn sequence, waits included.
struct DaemonState {
  explicit DaemonState(boost::asio::any_io_executor executor) : spawn_lock(std::move(executor)) {}

  Guarded<std::optional<EndpointDescriptor>> cached_endpoint;
  AsyncLock spawn_lock;
  Guarded<std::optional<DaemonChild>> child;
  // The last child reaped, so that a start can tell why its daemon is gone
  // whoever reaped it.
  Guarded<std::optional<ChildExit>> last_exit;
  // How long a start waits for the new daemon's endpoint file.
  std::chrono::milliseconds endpoint_wait = std::chrono::seconds(8);
  // Told the pid of every child started, so that its exit can be noticed
  // (and the child reaped) without waiting for the next start.
  std::function<void(pid_t)> watch_child;
  // Counts the daemon's own ends and says when to stop starting it again.
  Guarded<RestartPolicy> restarts;
  // Told each time pages are given a newly started daemon, so that pages
  // that gave up after a failed start follow it.
  std::function<void()> announce_started;
};

}  // namespace qualmor
