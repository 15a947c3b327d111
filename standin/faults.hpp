#pragma once

#include <chrono>
#include <functional>
#include <optional>
#include <string>

namespace qualmor::standin {

// The defective endpoint files a supervision test can ask for.
enum class BadEndpoint { none, truncated, duplicate, wrongtype };

// Fault switches read once at start from QUALMOR_STANDIN_* variables, so the
// shell's supervision can be tested against a misbehaving daemon.
struct FaultSwitches {
  bool no_endpoint = false;
  std::chrono::milliseconds endpoint_delay{0};
  BadEndpoint bad_endpoint = BadEndpoint::none;
  bool ignore_sigterm = false;
  std::optional<std::chrono::seconds> exit_after;
  std::optional<std::chrono::seconds> drop_after;
  std::string error_method;
  std::string silent_method;
};

// Reads the switches through `getenv` (replaceable for tests). Values that do
// not parse leave the switch off and are reported on standard error.
FaultSwitches read_fault_switches(const std::function<const char*(const char*)>& getenv =
                                      [](const char* name) {
                                        return static_cast<const char*>(std::getenv(name));
                                      });

}  // namespace qualmor::standin
