#pragma once

#include <nlohmann/json.hpp>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "platform/result.hpp"

namespace qualmor {

// What a running daemon announces in its endpoint file. Member names follow
// the file's JSON members. `Token` is a secret: never log it.
struct EndpointDescriptor {
  std::string Role;
  std::string Url;
  std::string Token;
  std::uint32_t ProcessId = 0;
  std::string SchemaVersion;

  bool operator==(const EndpointDescriptor&) const = default;
};

// The form handed to the web UI: exactly the five members in this order.
void to_json(nlohmann::ordered_json& json, const EndpointDescriptor& endpoint);

// <data dir>/Qualmor/daemon-host.endpoint from the real environment.
std::filesystem::path endpoint_path();

// The same rule with the variables passed in (absent when unset or not valid
// UTF-8): XDG_DATA_HOME as given, even empty or relative; else
// HOME/.local/share; else the current directory.
std::filesystem::path endpoint_path_for(const std::optional<std::string>& xdg_data_home,
                                        const std::optional<std::string>& home);

// Reads and strictly parses the endpoint file at `endpoint_path()`.
Result<EndpointDescriptor> read_endpoint();
Result<EndpointDescriptor> read_endpoint_file(const std::filesystem::path& path);

// Strict parse of the file's content: a duplicate, missing or mistyped member,
// a ProcessId outside 0..4294967295, trailing text, a byte-order mark or
// ill-formed UTF-8 all fail. Unknown members are dropped.
Result<EndpointDescriptor> parse_endpoint(std::string_view text);

}  // namespace qualmor
