#pragma once

#include <boost/asio/awaitable.hpp>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "platform/command_args.hpp"
#include "platform/json.hpp"
#include "platform/result.hpp"
#include "platform/task_runtime.hpp"

namespace qualmor {

// The window a host command came from.
struct Caller {
  std::string label;
};

using Reply = std::function<void(Result<Json>)>;
// Runs to completion on the main thread.
using MainHandler = std::function<Result<Json>(const Json& args, const Caller& caller)>;
// Runs as a task on the runtime's workers; the result comes back on the main thread.
using TaskHandler = std::function<boost::asio::awaitable<Result<Json>>(Json args)>;

// The host command table: exact names, argument decoding, and where each runs.
// Every invocation is answered exactly once.
class Dispatcher {
 public:
  explicit Dispatcher(TaskRuntime& runtime) : runtime_(runtime) {}

  void add_main(std::string name, std::vector<ArgSpec> args, MainHandler handler);
  void add_task(std::string name, std::vector<ArgSpec> args, TaskHandler handler);

  bool has(const std::string& name) const { return commands_.count(name) != 0; }
  void invoke(const std::string& name, const Json& args, const Caller& caller, Reply reply);

 private:
  struct Command {
    std::vector<ArgSpec> args;
    MainHandler main;
    TaskHandler task;
  };

  TaskRuntime& runtime_;
  std::map<std::string, Command> commands_;
};

}  // namespace qualmor
