#include "core/command_args.hpp"

namespace qualmor {
namespace {

const char* type_name(ArgType type) {
  return type == ArgType::String ? "a string" : "a boolean";
}

bool has_type(const Json& value, ArgType type) {
  return type == ArgType::String ? value.is_string() : value.is_boolean();
}

std::string invalid_args(const std::string& arg, const std::string& command,
                         const std::string& reason) {
  return "invalid args `" + arg + "` for command `" + command + "`: " + reason;
}

}  // namespace

Status check_args(const std::string& command, const std::vector<ArgSpec>& specs, const Json& args) {
  for (const auto& arg : specs) {
    if (!args.is_object() || !args.contains(arg.name)) {
      return Error{invalid_args(arg.name, command,
                                "command " + command + " missing required key " + arg.name)};
    }
    const Json& value = args.at(arg.name);
    if (!has_type(value, arg.type)) {
      return Error{invalid_args(
          arg.name, command,
          "invalid type: " + std::string(value.type_name()) + ", expected " + type_name(arg.type))};
    }
  }
  return ok_status();
}

}  // namespace qualmor
