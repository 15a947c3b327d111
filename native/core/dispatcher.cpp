#include "core/dispatcher.hpp"

#include <exception>
#include <utility>

#include "core/host_errors.hpp"

namespace qualmor {

void Dispatcher::add_main(std::string name, std::vector<ArgSpec> args, MainHandler handler) {
  commands_[std::move(name)] = Command{std::move(args), std::move(handler), nullptr, nullptr};
}

void Dispatcher::add_task(std::string name, std::vector<ArgSpec> args, TaskHandler handler) {
  commands_[std::move(name)] = Command{std::move(args), nullptr, std::move(handler), nullptr};
}

void Dispatcher::add_deferred(std::string name, std::vector<ArgSpec> args,
                              DeferredHandler handler) {
  commands_[std::move(name)] = Command{std::move(args), nullptr, nullptr, std::move(handler)};
}

void Dispatcher::invoke(const std::string& name, const Json& args, const Caller& caller,
                        Reply reply) {
  if (access_) {
    if (Status allowed = access_(name, caller); !allowed) {
      reply(Error{allowed.error(), host_error::kNotAllowed});
      return;
    }
  }
  auto it = commands_.find(name);
  if (it == commands_.end()) {
    reply(Error{"Command " + name + " not found", host_error::kUnknownCommand});
    return;
  }
  const Command& command = it->second;
  if (Status checked = check_args(name, command.args, args); !checked) {
    reply(Error{checked.error(), host_error::kInvalidArgument});
    return;
  }
  if (command.main) {
    Result<Json> result = Error{""};
    try {
      result = command.main(args, caller);
    } catch (const std::exception& e) {
      result = Error{std::string("command ") + name + " failed: " + e.what()};
    }
    reply(std::move(result));
    return;
  }
  if (command.deferred) {
    command.deferred(args, caller, std::move(reply));
    return;
  }
  runtime_.spawn<Result<Json>>(command.task(args), std::move(reply),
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
