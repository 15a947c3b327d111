#pragma once

#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace qualmor::standin {

// Ordered, so answers list their members in the order they are written here.
using json = nlohmann::ordered_json;

// Standard JSON-RPC 2.0 codes, plus the one the stand-in uses for refusals of
// its own (a daemon-side failure the caller shows as text).
inline constexpr int kParseError = -32700;
inline constexpr int kInvalidRequest = -32600;
inline constexpr int kMethodNotFound = -32601;
inline constexpr int kInvalidParams = -32602;
inline constexpr int kServerError = -32000;

struct RpcError {
  int code = kServerError;
  std::string message;
};

// What a method handler gives back: the `result` value or an error.
using Answer = std::variant<json, RpcError>;

RpcError invalid_params(std::string_view detail);

// A JSON library exception's message without its "[json.exception...] " tag.
std::string json_error_text(const std::exception& e);

struct Request {
  std::optional<json> id;  // absent for a notification, which gets no answer
  std::string method;
  json params;  // `{}` when the request carried none
  bool params_given = false;
};

// A frame that cannot be dispatched, with the id the error answer must carry.
struct Rejected {
  json id;
  RpcError error;
};

std::variant<Request, Rejected> parse_request(std::string_view text);

std::string result_frame(const json& id, const json& result);
std::string error_frame(const json& id, const RpcError& error);
// `params` null leaves the member out, as for notifications that carry none.
std::string notification_frame(std::string_view method, const json& params);

}  // namespace qualmor::standin
