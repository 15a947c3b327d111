#include "app/daemon_liveness.hpp"

#include <utility>

#include "core/main_thread.hpp"
#include "daemon/supervision.hpp"

namespace qualmor {

void follow_daemon_liveness(DaemonState& daemon, bool helper_connected,
                            const std::function<void(const std::string&, const Json&)>& emit_to_all,
                            std::uint32_t pid, bool responding) {
  emit_to_all(kDaemonRespondingEvent, Json(responding));
  // Ending the daemon would end a helper's connection the person may still
  // be in; without one there is nothing to lose, and the credentials shown
  // are of no use to anyone until a daemon answers.
  if (!responding && !helper_connected) end_unanswering_daemon(daemon, pid);
}

std::unique_ptr<Heartbeat> start_heartbeat(
    DaemonState& daemon, std::function<bool()> helper_connected,
    std::function<void(const std::string&, const Json&)> emit_to_all) {
  auto endpoint = [&daemon] {
    return daemon.cached_endpoint.with(
        [](const std::optional<EndpointDescriptor>& cached) { return cached; });
  };
  auto verdict = [&daemon, connected = std::move(helper_connected), emit = std::move(emit_to_all)](
                     std::uint32_t pid, bool responding) {
    post_to_main([&daemon, connected, emit, pid, responding] {
      follow_daemon_liveness(daemon, connected(), emit, pid, responding);
    });
  };
  return std::make_unique<Heartbeat>(HeartbeatTiming{}, std::move(endpoint), std::move(verdict));
}

}  // namespace qualmor
