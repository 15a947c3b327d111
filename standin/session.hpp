#pragma once

#include <optional>
#include <string>

#include "core/result.hpp"
#include "rpc.hpp"

namespace qualmor::standin {

// The session record the UI reads; member names are the wire names.
struct SessionStatus {
  std::string State = "idle";  // "idle" before the first start, "registered", "stopped"
  std::optional<std::string> SessionId;
  std::optional<std::string> Pin;
  std::optional<std::string> PublicEndpoint;
  bool PeerConnected = false;
  std::optional<std::string> Message;
};

json to_json(const SessionStatus& status);

// The attended session: an ID and PIN that a helper types in, and the helpers
// connected to it. Credentials come from the secure random source.
class HostSession {
 public:
  const SessionStatus& status() const { return status_; }
  int peer_count() const { return peer_count_; }

  // A new session always gets a new ID and PIN; the old ones become invalid.
  const SessionStatus& start();
  // The new PIN, or an error while no session is registered.
  Result<std::string> refresh_pin();
  const SessionStatus& stop();

  void peer_connected();
  void peers_disconnected();
  void set_peer_count(int count) { peer_count_ = count; }

 private:
  SessionStatus status_;
  int peer_count_ = 0;
};

}  // namespace qualmor::standin
