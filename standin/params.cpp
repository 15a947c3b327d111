/*
 * Builds the plain success answer and reads named values from request params. The required readers
 * return either the value or an invalid-params error that the handler can pass on as its answer.
 */
#include "host_state.hpp"

namespace qualmor::standin {

json success(bool ok) {
  return json{{"success", ok}};
}

std::variant<bool, RpcError> bool_param(const json& params, std::string_view name) {
  auto it = params.find(name);
  if (it == params.end() || !it->is_boolean()) {
    return invalid_params("'" + std::string(name) + "' must be true or false");
  }
  return it->get<bool>();
}

std::variant<std::string, RpcError> string_param(const json& params, std::string_view name) {
  auto it = params.find(name);
  if (it == params.end() || !it->is_string()) {
    return invalid_params("'" + std::string(name) + "' must be a string");
  }
  return it->get<std::string>();
}

std::string optional_string(const json& params, std::string_view name, std::string fallback) {
  auto it = params.find(name);
  // A wrong type or an empty string counts as missing, so the caller gets the fallback and no
  // error.
  if (it == params.end() || !it->is_string() || it->get<std::string>().empty()) return fallback;
  return it->get<std::string>();
}

}  // namespace qualmor::standin
