#pragma once

#include <glib.h>

#include <chrono>
#include <deque>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "host_settings.hpp"
#include "pairing.hpp"
#include "rpc.hpp"
#include "service.hpp"
#include "session.hpp"

namespace qualmor::standin {

// One received request, for `sim.calls`.
struct CallRecord {
  std::string method;
  json params;  // null when the request carried none
  int64_t receivedAtMs = 0;
};

inline constexpr std::size_t kCallsKept = 10000;

// What the method groups share. Lives as long as its HostService.
struct HostState {
  ServiceOptions options;
  HostSettings settings;
  HostSession session;
  PairingFlow pairing;
  guint pairing_timer = 0;
  // The newest kCallsKept requests: the shell's heartbeat asks every few
  // seconds for as long as the daemon runs.
  std::deque<CallRecord> calls;
  std::chrono::steady_clock::time_point started = std::chrono::steady_clock::now();
  std::function<void(std::string_view method, const json& params)> notify;

  // Applies a change to the settings and saves them; on a failed save the
  // change is undone, so memory never claims what the disk does not hold.
  Status update_settings(const std::function<void(HostSettings&)>& change);
  void stop_pairing_timer();
  // Every helper leaves: the session says so and the helper count drops to 0.
  void disconnect_peers();
};

using Handler = std::function<Answer(const json& params)>;
using MethodTable = std::map<std::string, Handler, std::less<>>;

void add_session_methods(MethodTable& table, HostState& state);
void add_pairing_methods(MethodTable& table, HostState& state);
void add_settings_methods(MethodTable& table, HostState& state);
void add_sim_methods(MethodTable& table, HostState& state);

json success(bool ok = true);

// Named parameters; a missing or mistyped one is a -32602 answer.
std::variant<bool, RpcError> bool_param(const json& params, std::string_view name);
std::variant<std::string, RpcError> string_param(const json& params, std::string_view name);
std::string optional_string(const json& params, std::string_view name, std::string fallback);

}  // namespace qualmor::standin
