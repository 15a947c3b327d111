#include "core/bridge_reply.hpp"

#include "core/host_errors.hpp"

namespace qualmor {

Json bridge_reply(const Json& id, const Result<Json>& result) {
  Json message = {{"id", id}};
  if (result) {
    message["ok"] = result.value();
  } else {
    const Error& failure = result.failure();
    message["error"] = failure.text;
    message["code"] = failure.code.empty() ? host_error::kUnspecified : failure.code;
  }
  return message;
}

}  // namespace qualmor
