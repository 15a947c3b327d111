/*
 * Lets a caller play the remote side: helpers come and go, pairings end, and notifications of free
 * choice are sent. Handlers change the shared state first and then raise the same notifications a
 * real event would, so the other methods see matching data. Since they run inside a call, what
 * they raise is held and goes out after their own answer.
 */
#include "host_state.hpp"

namespace qualmor::standin {
namespace {

json peer_result(const HostState& state) {
  return json{{"success", true},
              {"peerConnected", state.session.status().PeerConnected},
              {"peerCount", state.session.peer_count()}};
}

// The three ways a smartphone can end an open pairing; each needs one open.
Answer end_pairing(HostState& state, Status ended, std::string_view method, json params) {
  // The caller has already tried to end the pairing, and `ended` tells how that went. On failure
  // the timer is left alone and nobody is notified.
  if (!ended) return RpcError{kServerError, ended.error()};
  // Without this the timer could still run out for a pairing that has already ended.
  state.stop_pairing_timer();
  state.notify(method, params);
  return success();
}

Answer set_peer_count(HostState& state, const json& params) {
  auto count = params.find("count");
  // The order matters: the number is read only after the member is known to exist and to be an
  // integer. A value such as 2.0 is refused, because JSON stores it as a float.
  if (count == params.end() || !count->is_number_integer() || count->get<int64_t>() < 0 ||
      count->get<int64_t>() > 1000) {
    return invalid_params("'count' must be a whole number from 0 to 1000");
  }
  // This changes the count alone. The connected flag is kept separately, so after setting 3 on an
  // idle session the answer can still say peerConnected false.
  state.session.set_peer_count(count->get<int>());
  state.notify("host.peer_count_changed", json{{"count", state.session.peer_count()}});
  return peer_result(state);
}

// A helper whose connection flaps: `count` arrivals and departures in a row,
// as fast as the socket takes them.
Answer flap(HostState& state, const json& params) {
  auto count = params.find("count");
  if (count == params.end() || !count->is_number_integer() || count->get<int64_t>() < 1 ||
      count->get<int64_t>() > 100000) {
    return invalid_params("'count' must be a whole number from 1 to 100000");
  }
  // A round raises four notifications: arrival, count, departure and count 0. They are held until
  // the loop is over, so a count of 100 puts 400 frames in memory before the first one goes out.
  for (int64_t i = 0; i < count->get<int64_t>(); ++i) {
    state.session.peer_connected();
    state.notify("session.peer_connected", nullptr);
    state.notify("host.peer_count_changed", json{{"count", state.session.peer_count()}});
    state.disconnect_peers();
  }
  return peer_result(state);
}

Answer emit(HostState& state, const json& params) {
  auto method = string_param(params, "method");
  if (auto* error = std::get_if<RpcError>(&method)) return *error;
  auto payload = params.find("params");
  // Name and payload are passed on unchecked. Without "params" the payload is null, and the
  // notification then carries no params member.
  state.notify(std::get<std::string>(method), payload == params.end() ? json(nullptr) : *payload);
  return success();
}

// One notification far larger than any the contract knows, on every
// connection: what the shell and the pages must refuse to take whole.
Answer emit_large(HostState& state, const json& params) {
  auto bytes = params.find("bytes");
  // The range is checked on the signed value, since a negative number read as size_t would ask for
  // a huge string. The limit applies to the padding alone; the finished frame is somewhat larger.
  if (bytes == params.end() || !bytes->is_number_integer() || bytes->get<int64_t>() < 1 ||
      bytes->get<int64_t>() > 200'000'000) {
    return invalid_params("'bytes' must be a whole number from 1 to 200000000");
  }
  state.notify("sim.large", json{{"padding", std::string(bytes->get<std::size_t>(), 'x')}});
  return success();
}

Answer calls(const HostState& state) {
  json list = json::array();
  // Oldest first, as new records are added at the back and dropped from the front. A call that
  // sent no params is listed with null.
  for (const auto& call : state.calls) {
    list.push_back(json{
        {"method", call.method}, {"params", call.params}, {"receivedAtMs", call.receivedAtMs}});
  }
  return json{{"calls", list}};
}

}  // namespace

void add_sim_methods(MethodTable& table, HostState& state) {
  table["sim.peerConnect"] = [&state](const json&) -> Answer {
    state.session.peer_connected();
    state.notify("session.peer_connected", nullptr);
    state.notify("host.peer_count_changed", json{{"count", state.session.peer_count()}});
    return peer_result(state);
  };
  table["sim.peerDisconnect"] = [&state](const json&) -> Answer {
    state.disconnect_peers();
    return peer_result(state);
  };
  table["sim.setPeerCount"] = [&state](const json& params) {
    return set_peer_count(state, params);
  };
  table["sim.completePairing"] = [&state](const json& params) {
    // Fields the caller leaves out take demo values, so the method also works with no parameters.
    LinkedAccount account{optional_string(params, "userId", "user-4711"),
                          optional_string(params, "name", "Demo Helper"),
                          optional_string(params, "email", "helper@example.com")};
    // The confirmation runs while the arguments are evaluated, so the account is handed over
    // before the timer stops and the notification is raised.
    return end_pairing(state, state.pairing.confirm(account), "pairing.completed", nullptr);
  };
  table["sim.failPairing"] = [&state](const json& params) {
    json payload{{"message", optional_string(params, "message", "Pairing was declined.")}};
    return end_pairing(state, state.pairing.fail(), "pairing.failed", payload);
  };
  table["sim.expirePairing"] = [&state](const json& params) {
    json payload{{"reason", optional_string(params, "reason", "timeout")}};
    return end_pairing(state, state.pairing.expire(), "pairing.expired", payload);
  };
  table["sim.peerFlap"] = [&state](const json& params) { return flap(state, params); };
  table["sim.emit"] = [&state](const json& params) { return emit(state, params); };
  table["sim.emitLarge"] = [&state](const json& params) { return emit_large(state, params); };
  table["sim.calls"] = [&state](const json&) { return calls(state); };
}

}  // namespace qualmor::standin
