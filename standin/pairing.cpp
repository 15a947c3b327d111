/*
 * Keeps one pairing at a time as a small state machine and builds the link and expiry text handed
 * out for it. Opening draws a fresh code, confirming stores the account, and taking that account
 * returns the flow to idle. Confirmation, failure and expiry share one closing step, which refuses
 * unless a pairing is open.
 */
#include "pairing.hpp"

#include <ctime>

#include "secrets.hpp"

namespace qualmor::standin {

std::string pairing_url(const std::string& base, const std::string& code) {
  // A base that already has a query is extended: "p?x=1" with code AB becomes "p?x=1&code=AB".
  return base + (base.find('?') == std::string::npos ? "?" : "&") + "code=" + code;
}

std::string iso8601_utc(std::chrono::system_clock::time_point when) {
  std::time_t seconds = std::chrono::system_clock::to_time_t(when);
  std::tm utc{};
  gmtime_r(&seconds, &utc);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &utc);
  return text;
}

PairingOffer PairingFlow::open(const std::string& base_url, const std::string& device_name,
                               const std::string& device_id,
                               std::chrono::system_clock::time_point now,
                               std::chrono::seconds lifetime) {
  phase_ = Phase::open;
  code_ = random_code(8);
  confirmed_.reset();
  return PairingOffer{pairing_url(base_url, code_), device_name, device_id,
                      iso8601_utc(now + lifetime)};
}

void PairingFlow::cancel() {
  phase_ = Phase::idle;
  code_.clear();
  confirmed_.reset();
}

Status PairingFlow::close_open() {
  if (phase_ != Phase::open) return Error{"No pairing is open."};
  cancel();
  return ok_status();
}

Status PairingFlow::confirm(LinkedAccount account) {
  // close_open() resets the phase and the account, so both must be set after it.
  if (auto closed = close_open(); !closed) return closed;
  phase_ = Phase::confirmed;
  confirmed_ = std::move(account);
  return ok_status();
}

Status PairingFlow::fail() {
  return close_open();
}

Status PairingFlow::expire() {
  return close_open();
}

std::optional<LinkedAccount> PairingFlow::take_confirmed() {
  if (phase_ != Phase::confirmed) return std::nullopt;
  // Moved out first, because cancel() resets the stored account.
  auto account = std::move(confirmed_);
  cancel();
  return account;
}

}  // namespace qualmor::standin
