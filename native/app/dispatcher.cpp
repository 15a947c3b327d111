/*
 * Turns a command name and its JSON arguments into a reply. The add functions fill commands_;
 * invoke looks a name up there, has decode_args check the arguments against the declared ones,
 * then runs the handler. A main handler runs inside invoke and its reply is given before invoke
 * returns, while a task handler's coroutine goes to runtime_ together with the reply, so invoke
 * can return first.
 */
#include "app/dispatcher.hpp"

#include <exception>
#include <utility>

namespace qualmor {
namespace {

// Whatever is not String counts as a boolean here and in has_type, so a new ArgType needs both
// extended.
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

Result<Json> decode_args(const std::string& command, const std::vector<ArgSpec>& specs,
                         const Json& args) {
  Json decoded = Json::object();
  for (const auto& arg : specs) {
    // Arguments that are not an object, null included, count as lacking the key, which also keeps
    // at() below from throwing.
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
    decoded[arg.name] = value;
  }
  return decoded;
}

void Dispatcher::add_main(std::string name, std::vector<ArgSpec> args, MainHandler handler) {
  // The empty slot is what invoke branches on. Registering a name again replaces its earlier
  // handler.
  commands_[std::move(name)] = Command{std::move(args), std::move(handler), nullptr};
}

void Dispatcher::add_task(std::string name, std::vector<ArgSpec> args, TaskHandler handler) {
  commands_[std::move(name)] = Command{std::move(args), nullptr, std::move(handler)};
}

void Dispatcher::invoke(const std::string& name, const Json& args, const Caller& caller,
                        Reply reply) {
  auto it = commands_.find(name);
  if (it == commands_.end()) {
    reply(Error{"Command " + name + " not found"});
    return;
  }
  const Command& command = it->second;
  auto decoded = decode_args(name, command.args, args);
  if (!decoded) {
    reply(Error{decoded.error()});
    return;
  }
  if (command.main) {
    Result<Json> result = Error{""};
    try {
      result = command.main(decoded.value(), caller);
    } catch (const std::exception& e) {
      result = Error{std::string("command ") + name + " failed: " + e.what()};
    }
    // Outside the try, so an exception from reply is not taken for a failed command and answered a
    // second time.
    reply(std::move(result));
    return;
  }
  // The error handler holds its own copy of name because it can run after invoke has returned.
  runtime_.spawn<Result<Json>>(command.task(std::move(decoded).value()), std::move(reply),
                               [name](std::exception_ptr error) -> Result<Json> {
                                 try {
                                   std::rethrow_exception(error);
                                 } catch (const std::exception& e) {
                                   return Error{"command " + name + " failed: " + e.what()};
                                 } catch (...) {
                                   return Error{"command " + name + " failed"};
                                 }
                               });
}

}  // namespace qualmor
