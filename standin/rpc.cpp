#include "rpc.hpp"

namespace qualmor::standin {
namespace {

// Far more than any method's params need.
constexpr int kMaxDepth = 64;

bool valid_id(const json& id) {
  return id.is_string() || id.is_number() || id.is_null();
}

Rejected invalid(json id, std::string detail) {
  return Rejected{std::move(id), RpcError{kInvalidRequest, "Invalid Request: " + detail}};
}

// Host names and similar texts are not guaranteed to be UTF-8; a frame must
// never fail to serialise because of one of them.
std::string dump(const json& frame) {
  return frame.dump(-1, ' ', false, json::error_handler_t::replace);
}

}  // namespace

// nlohmann prefixes its messages with "[json.exception.parse_error.101] ";
// the reader only needs the part that says what is wrong and where.
std::string json_error_text(const std::exception& e) {
  std::string what = e.what();
  auto close = what.find("] ");
  return close == std::string::npos ? what : what.substr(close + 2);
}

RpcError invalid_params(std::string_view detail) {
  return RpcError{kInvalidParams, "Invalid params: " + std::string(detail)};
}

std::variant<Request, Rejected> parse_request(std::string_view text) {
  json doc;
  bool too_deep = false;
  try {
    // Copying and writing a document recurse once per level, so a message of
    // nothing but brackets would overflow the stack further on; the parser
    // itself does not recurse, and stops keeping values once the limit is hit.
    doc = json::parse(text, [&too_deep](int depth, json::parse_event_t, json&) {
      too_deep = too_deep || depth > kMaxDepth;
      return !too_deep;
    });
  } catch (const json::exception& e) {
    // Not only parse_error: a number too large for a double ("1e400") is
    // reported as out_of_range, and must be a parse error for the sender too.
    return Rejected{nullptr, RpcError{kParseError, "Parse error: " + json_error_text(e)}};
  }
  if (too_deep) {
    return Rejected{nullptr, RpcError{kParseError, "Parse error: nested deeper than " +
                                                       std::to_string(kMaxDepth) + " levels"}};
  }
  if (doc.is_array()) return invalid(nullptr, "batch requests are not supported");
  if (!doc.is_object()) return invalid(nullptr, "a request must be a JSON object");

  std::optional<json> id;
  if (auto it = doc.find("id"); it != doc.end()) {
    if (!valid_id(*it)) return invalid(nullptr, "'id' must be a string, a number or null");
    id = *it;
  }
  const json reply_id = id.value_or(nullptr);
  auto version = doc.find("jsonrpc");
  if (version == doc.end() || *version != "2.0") {
    return invalid(reply_id, "'jsonrpc' must be \"2.0\"");
  }
  auto method = doc.find("method");
  if (method == doc.end() || !method->is_string()) {
    return invalid(reply_id, "'method' must be a string");
  }
  json params = json::object();
  bool params_given = false;
  if (auto it = doc.find("params"); it != doc.end()) {
    if (!it->is_object() && !it->is_array()) {
      return invalid(reply_id, "'params' must be an object or an array");
    }
    params = *it;
    params_given = true;
  }
  return Request{std::move(id), method->get<std::string>(), std::move(params), params_given};
}

std::string result_frame(const json& id, const json& result) {
  json frame = {{"jsonrpc", "2.0"}, {"id", id}, {"result", result}};
  return dump(frame);
}

std::string error_frame(const json& id, const RpcError& error) {
  json frame = {{"jsonrpc", "2.0"},
                {"id", id},
                {"error", {{"code", error.code}, {"message", error.message}}}};
  return dump(frame);
}

std::string notification_frame(std::string_view method, const json& params) {
  json frame = {{"jsonrpc", "2.0"}, {"method", method}};
  if (!params.is_null()) frame["params"] = params;
  return dump(frame);
}

}  // namespace qualmor::standin
