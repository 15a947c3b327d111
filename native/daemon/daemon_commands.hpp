#pragma once

#include <filesystem>
#include <functional>
#include <string>

#include "core/dispatcher.hpp"
#include "daemon/state.hpp"

namespace qualmor {

// Where an installed package keeps the daemon: beside the shell executable.
// The splash names it when no daemon could be found, so the user learns
// where the program looked. `shell_exe` is the running executable or the
// failure to obtain it.
Result<Json> bundled_daemon_path(const Result<std::filesystem::path>& shell_exe);

// Registers `start_daemon`, `retry_daemon` ("try again" once the shell gave
// up on a daemon that keeps stopping), `restart_daemon_in_place` (tasks),
// `stop_daemon` and `bundled_daemon_path` (main thread). `emit_to_all` sends a host event to every
// window; it is called on the main thread, for "daemon-respawned" after a
// restart and whenever a start brought up a new daemon. `state` must outlive
// the dispatcher.
void register_daemon_commands(
    Dispatcher& dispatcher, DaemonState& state,
    std::function<void(const std::string& event, const Json& payload)> emit_to_all);

}  // namespace qualmor
