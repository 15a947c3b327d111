#pragma once

#include <boost/asio/awaitable.hpp>

#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "core/command_args.hpp"
#include "core/json.hpp"
#include "core/result.hpp"
#include "core/task_runtime.hpp"

namespace qualmor {

// The window a host command came from, and whether the user's own click or
// key on a link sent it (seen where no page script can reach, see bridge.hpp).
struct Caller {
  std::string label;
  bool user_action = false;
};

using Reply = std::function<void(Result<Json>)>;
// Command bodies get the page's argument object once the declared arguments
// passed their check. A main body runs to completion on the main thread; a
// task body runs on the runtime's workers and its result comes back on the
// main thread.
using MainHandler = std::function<Result<Json>(const Json& args, const Caller& caller)>;
using TaskHandler = std::function<boost::asio::awaitable<Result<Json>>(Json args)>;
// A deferred body starts on the main thread, hands its work on (to a worker of
// its own, in order) and calls `reply` once, later, on the main thread.
using DeferredHandler = std::function<void(const Json& args, const Caller& caller, Reply reply)>;
// Whether a window may invoke a command at all; a refusal carries its text.
// Asked before the command is looked up, so a refused name is refused whether
// or not this shell implements it.
using AccessCheck = std::function<Status(const std::string& command, const Caller& caller)>;

// The host command table: access, exact names, argument decoding, and where
// each command runs. Every invocation is answered exactly once.
class Dispatcher {
 public:
  // Without an access check every window may invoke every command.
  explicit Dispatcher(TaskRuntime& runtime, AccessCheck access = nullptr)
      : runtime_(runtime), access_(std::move(access)) {}

  void add_main(std::string name, std::vector<ArgSpec> args, MainHandler handler);
  void add_task(std::string name, std::vector<ArgSpec> args, TaskHandler handler);
  void add_deferred(std::string name, std::vector<ArgSpec> args, DeferredHandler handler);

  void invoke(const std::string& name, const Json& args, const Caller& caller, Reply reply);

 private:
  struct Command {
    std::vector<ArgSpec> args;
    MainHandler main;
    TaskHandler task;
    DeferredHandler deferred;
  };

  TaskRuntime& runtime_;
  AccessCheck access_;
  std::map<std::string, Command> commands_;
};

}  // namespace qualmor
