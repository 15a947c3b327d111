#pragma once

#include <functional>
#include <string>

#include "core/dispatcher.hpp"
#include "daemon/state.hpp"

namespace qualmor {

// Registers `start_daemon`, `retry_daemon` ("try again" once the shell gave
// up on a daemon that keeps stopping), `restart_daemon_in_place` (tasks) and
// `stop_daemon` (main thread). `emit_to_all` sends a host event to every
// window; it is called on the main thread, for "daemon-respawned" after a
// restart and whenever a start brought up a new daemon. `state` must outlive
// the dispatcher.
void register_daemon_commands(
    Dispatcher& dispatcher, DaemonState& state,
    std::function<void(const std::string& event, const Json& payload)> emit_to_all);

}  // namespace qualmor
