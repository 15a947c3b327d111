#pragma once

#include <functional>
#include <memory>
#include <string>

#include "core/json.hpp"
#include "daemon/heartbeat.hpp"
#include "daemon/state.hpp"

namespace qualmor {

// Host event to every page when the daemon stops answering (payload false)
// and when it answers again (true).
inline constexpr const char* kDaemonRespondingEvent = "daemon-responding";

// What the shell does when its heartbeat judges the daemon announced with
// `pid`: the pages hear it at once; a daemon that no longer answers is ended
// and started again (as the pages ask for it) unless a helper is connected,
// whose connection the person ends ("End session" then ends the daemon) or
// that goes on once the daemon answers again. Main thread.
void follow_daemon_liveness(DaemonState& daemon, bool helper_connected,
                            const std::function<void(const std::string&, const Json&)>& emit_to_all,
                            std::uint32_t pid, bool responding);

// Watches the daemon the shell hands out to its pages and follows each
// verdict on the main thread, where `helper_connected` says whether a helper
// is connected. `daemon` must outlive the heartbeat.
std::unique_ptr<Heartbeat> start_heartbeat(
    DaemonState& daemon, std::function<bool()> helper_connected,
    std::function<void(const std::string&, const Json&)> emit_to_all);

}  // namespace qualmor
