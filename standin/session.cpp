/*
 * Moves the session record between its states by assigning it whole, so nothing of an earlier
 * session outlives a start or stop, and renders it as JSON for answers and notifications. The
 * number of helpers sits beside the record and is reset with it, because the record itself carries
 * only a connected flag.
 */
#include "session.hpp"

#include "secrets.hpp"

namespace qualmor::standin {
namespace {

// Absent text becomes an explicit null, so the key stays in the object.
json optional_text(const std::optional<std::string>& text) {
  return text ? json(*text) : json(nullptr);
}

// What a relay would report as this host's address; a documentation range, so
// nothing ever tries to reach it.
constexpr const char* kPublicEndpoint = "203.0.113.24:41641";

}  // namespace

json to_json(const SessionStatus& status) {
  json out = {{"State", status.State},
              {"SessionId", optional_text(status.SessionId)},
              {"Pin", optional_text(status.Pin)},
              {"PublicEndpoint", optional_text(status.PublicEndpoint)},
              {"PeerConnected", status.PeerConnected},
              {"Message", optional_text(status.Message)}};
  return out;
}

const SessionStatus& HostSession::start() {
  status_ = SessionStatus{"registered", random_digits(9), random_digits(6), kPublicEndpoint,
                          false,        std::nullopt};
  peer_count_ = 0;
  return status_;
}

Result<std::string> HostSession::refresh_pin() {
  // Refuses both "idle" and "stopped"; past it the ID stays as it was and only the PIN changes.
  if (status_.State != "registered") return Error{"No session is running."};
  status_.Pin = random_digits(6);
  return *status_.Pin;
}

const SessionStatus& HostSession::stop() {
  status_ = SessionStatus{"stopped", std::nullopt, std::nullopt, std::nullopt, false, std::nullopt};
  peer_count_ = 0;
  return status_;
}

void HostSession::peer_connected() {
  status_.PeerConnected = true;
  ++peer_count_;
}

void HostSession::peers_disconnected() {
  status_.PeerConnected = false;
  peer_count_ = 0;
}

}  // namespace qualmor::standin
