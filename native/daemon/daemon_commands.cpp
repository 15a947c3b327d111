#include "daemon/daemon_commands.hpp"

#include <utility>

#include "core/main_thread.hpp"
#include "daemon/resolve.hpp"
#include "daemon/supervision.hpp"
#include "endpoint/unicode.hpp"

namespace qualmor {
namespace {

using EmitToAll = std::function<void(const std::string& event, const Json& payload)>;

Result<Json> to_reply(Result<EndpointDescriptor> endpoint) {
  if (!endpoint) return endpoint.failure();
  return Json(endpoint.value());
}

// Free coroutines rather than capturing lambdas: their frames hold only the
// state reference and the emitter, which outlive every task.
boost::asio::awaitable<Result<Json>> start_daemon_command(DaemonState& state) {
  co_return to_reply(co_await start_daemon(state));
}

boost::asio::awaitable<Result<Json>> retry_daemon_command(DaemonState& state) {
  co_return to_reply(co_await retry_daemon(state));
}

// The event goes out on the main thread, where window calls belong; being
// posted before the task's result, it reaches the pages before the reply does.
boost::asio::awaitable<Result<Json>> restart_daemon_command(DaemonState& state, EmitToAll emit) {
  co_return to_reply(co_await restart_daemon_in_place(
      state, [&emit] { post_to_main([emit] { emit("daemon-respawned", Json(nullptr)); }); }));
}

}  // namespace

Result<Json> bundled_daemon_path(const Result<std::filesystem::path>& shell_exe) {
  if (!shell_exe) return Error{shell_exe.error()};
  const std::filesystem::path& exe = shell_exe.value();
  if (exe.relative_path().empty()) return Error{"pondra exe has no parent"};
  // A JSON text must be valid UTF-8; an odd byte in the path is shown as
  // the replacement character, as in the daemon's own error texts.
  return Json(lossy_utf8((exe.parent_path() / kDaemonFileName).native()));
}

void register_daemon_commands(Dispatcher& dispatcher, DaemonState& state, EmitToAll emit_to_all) {
  // Every new daemon is news to pages that stopped after a failed start.
  state.announce_started = [emit_to_all] {
    post_to_main([emit_to_all] { emit_to_all("daemon-respawned", Json(nullptr)); });
  };
  dispatcher.add_task("start_daemon", {}, [&state](Json) { return start_daemon_command(state); });
  dispatcher.add_task("retry_daemon", {}, [&state](Json) { return retry_daemon_command(state); });
  dispatcher.add_task("restart_daemon_in_place", {}, [&state, emit = std::move(emit_to_all)](Json) {
    return restart_daemon_command(state, emit);
  });
  dispatcher.add_main("stop_daemon", {}, [&state](const Json&, const Caller&) -> Result<Json> {
    stop_daemon(state);
    return Json(nullptr);
  });
  dispatcher.add_main("bundled_daemon_path", {}, [](const Json&, const Caller&) {
    return bundled_daemon_path(current_exe_path());
  });
}

}  // namespace qualmor
