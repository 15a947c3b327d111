#pragma once

#include <nlohmann/json.hpp>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "core/result.hpp"

namespace qualmor {

// The daemon contract as both sides see it: the daemon writes its endpoint
// file here in this form, the shell finds and reads it. The shell passes the
// daemon nothing, so everything that decides the file's place and content
// lives in this one module.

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

// The JSON form: exactly the five members in this order. The web UI gets it
// from the shell, and the daemon writes it into its file.
void to_json(nlohmann::ordered_json& json, const EndpointDescriptor& endpoint);

// Strict parse of the file's content: a duplicate, missing or mistyped member,
// a ProcessId outside 0..4294967295, trailing text, a byte-order mark or
// ill-formed UTF-8 all fail. Unknown members are dropped.
Result<EndpointDescriptor> parse_endpoint(std::string_view text);

// <data dir>/Qualmor, computed from the environment each time: XDG_DATA_HOME
// as given, even empty or relative; else HOME/.local/share; else the current
// directory. A variable that is not valid UTF-8 counts as unset. The daemon
// creates this directory, the shell never does.
std::filesystem::path product_dir();

// Why no daemon can write its endpoint file in `product_dir()`: the directory,
// or the nearest one above it that exists, is no directory this user may
// write in. Names it as an absolute path and says when it is only the
// working directory's because neither XDG_DATA_HOME nor HOME is set. Empty
// when nothing speaks against the location.
std::optional<std::string> product_dir_problem();

// product_dir()/daemon-host.endpoint.
std::filesystem::path endpoint_path();

// The endpoint file is a few hundred bytes; a larger one is not a daemon's.
inline constexpr std::size_t kEndpointFileMaxBytes = 64 * 1024;

// Reads the file at `endpoint_path()` in one piece and parses it strictly.
// Anything but a regular file of at most kEndpointFileMaxBytes (a pipe, a
// device, a link to one) is refused at once, never waited on.
Result<EndpointDescriptor> read_endpoint();

// The address a client of the daemon opens: the endpoint's URL with the
// token, percent-encoded, as its `token` query parameter.
std::string daemon_socket_address(const std::string& url, const std::string& token);

}  // namespace qualmor
