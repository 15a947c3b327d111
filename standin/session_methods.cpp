/*
 * Registers the handlers that read, start, re-key and stop the session. Those that change it act
 * on the shared state first and then announce the outcome from the updated record, so listeners
 * and caller see the same values.
 */
#include "host_state.hpp"

namespace qualmor::standin {
void add_session_methods(MethodTable& table, HostState& state) {
  table["session.status"] = [&state](const json&) -> Answer {
    return to_json(state.session.status());
  };
  table["session.start"] = [&state](const json&) -> Answer {
    // Has to precede start(), which clears the flag and the count without telling anyone.
    if (state.session.status().PeerConnected) state.disconnect_peers();
    const SessionStatus& status = state.session.start();
    state.notify("session.started", to_json(status));
    state.notify("session.credentials_ready",
                 json{{"sessionId", *status.SessionId}, {"pin", *status.Pin}});
    return to_json(status);
  };
  table["session.refreshPin"] = [&state](const json&) -> Answer {
    auto pin = state.session.refresh_pin();
    if (!pin) return RpcError{kServerError, pin.error()};
    state.notify("session.refreshed", json{{"pin", pin.value()}});
    return success();
  };
  table["session.stop"] = [&state](const json&) -> Answer {
    // A helper still connected is cut off with the session.
    if (state.session.status().PeerConnected) state.disconnect_peers();
    state.notify("session.stopped", to_json(state.session.stop()));
    return success();
  };
}

}  // namespace qualmor::standin
