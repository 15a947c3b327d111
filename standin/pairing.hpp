#pragma once

#include <chrono>
#include <optional>
#include <string>

#include "core/result.hpp"

namespace qualmor::standin {

// What `pairing.start` hands to the UI: the link for the smartphone (also
// shown as a QR code) and the host it pairs.
struct PairingOffer {
  std::string pairingUrl;
  std::string deviceName;
  std::string deviceId;
  std::string expiresAt;  // ISO 8601, UTC
};

// The account that confirmed a pairing on its smartphone.
struct LinkedAccount {
  std::string userId;
  std::string name;
  std::string email;
};

// The pairing link with its one-time code appended as the `code` query value.
std::string pairing_url(const std::string& base, const std::string& code);

std::string iso8601_utc(std::chrono::system_clock::time_point when);

// One pairing at a time: open (waiting for the smartphone), then confirmed
// (waiting for the host to enrol), then closed again. Starting anew replaces
// an open pairing, as the UI drops a pairing left open before it starts one.
class PairingFlow {
 public:
  enum class Phase { idle, open, confirmed };

  Phase phase() const { return phase_; }
  const std::string& code() const { return code_; }

  PairingOffer open(const std::string& base_url, const std::string& device_name,
                    const std::string& device_id, std::chrono::system_clock::time_point now,
                    std::chrono::seconds lifetime);
  void cancel();
  // Each of these ends an open pairing; with none open they fail.
  Status confirm(LinkedAccount account);
  Status fail();
  Status expire();
  // The confirmed account, once; closes the pairing.
  std::optional<LinkedAccount> take_confirmed();

 private:
  Status close_open();

  Phase phase_ = Phase::idle;
  std::string code_;
  std::optional<LinkedAccount> confirmed_;
};

}  // namespace qualmor::standin
