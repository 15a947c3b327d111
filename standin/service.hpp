#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qualmor::standin {

struct ServiceOptions {
  std::filesystem::path settings_file;
  std::string pairing_base;  // the pairing link before its code
  std::string device_name;   // the host name shown while pairing
  std::chrono::seconds pairing_lifetime{300};
  std::string error_method;   // answered with an error instead of running
  std::string silent_method;  // never answered
};

// What one incoming frame produced: the answer for the sender (none for a
// notification or a silenced method) and the notifications for everyone,
// which go out after the answer.
struct Handled {
  std::optional<std::string> reply;
  std::vector<std::string> broadcasts;
};

// The daemon's methods, independent of any socket. Notifications raised
// outside a call (a pairing running out) go to `broadcast` directly; the
// pairing timer needs a running GLib main loop.
class HostService {
 public:
  using Broadcast = std::function<void(const std::string& frame)>;

  HostService(ServiceOptions options, Broadcast broadcast);
  ~HostService();
  HostService(const HostService&) = delete;
  HostService& operator=(const HostService&) = delete;

  Handled handle_frame(std::string_view text);

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace qualmor::standin
