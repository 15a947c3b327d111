// Qualmor.Host.Daemon, the stand-in: speaks the host daemon's contract so the
// shell can be run, tested and demonstrated without the real daemon.
#include <glib-unix.h>
#include <glib.h>
#include <signal.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "endpoint_file.hpp"
#include "faults.hpp"
#include "host_settings.hpp"
#include "secrets.hpp"
#include "service.hpp"
#include "standin_log.hpp"
#include "ws_server.hpp"

namespace qualmor::standin {
namespace {

constexpr const char* kDefaultPairingBase = "https://portal.qualmor.com/pair";

// Shared by the GLib callbacks, which receive its address as their data pointer. It lives on the
// stack of run, so the callbacks may only fire while run is active.
struct Daemon {
  GMainLoop* loop = nullptr;
  RpcServer* server = nullptr;
  EndpointDescriptor endpoint;
  BadEndpoint bad_endpoint = BadEndpoint::none;
  int exit_status = 0;
};

std::string pairing_base() {
  const char* base = std::getenv("QUALMOR_STANDIN_PAIRING_BASE");
  return base != nullptr && *base != '\0' ? base : kDefaultPairingBase;
}

// Only stops the loop; closing connections and removing the endpoint file happen in run once
// g_main_loop_run returns. exit_status is left alone, so a stop by signal or by the exit timer
// ends with 0 unless something else has set it.
gboolean quit(gpointer data) {
  g_main_loop_quit(static_cast<Daemon*>(data)->loop);
  return G_SOURCE_REMOVE;
}

gboolean announce(gpointer data) {
  auto* daemon = static_cast<Daemon*>(data);
  if (auto written = write_endpoint(daemon->endpoint, daemon->bad_endpoint); !written) {
    // Without the file the shell can never find this daemon.
    standin_log(written.error());
    daemon->exit_status = 1;
    g_main_loop_quit(daemon->loop);
  } else {
    standin_log("endpoint file written: " + endpoint_path().string());
  }
  return G_SOURCE_REMOVE;
}

gboolean drop_connections(gpointer data) {
  standin_log("closing all connections (QUALMOR_STANDIN_DROP_AFTER_S)");
  static_cast<Daemon*>(data)->server->close_all();
  return G_SOURCE_REMOVE;
}

void schedule_announcement(Daemon& daemon, const FaultSwitches& faults) {
  if (faults.no_endpoint) {
    standin_log("endpoint file not written (QUALMOR_STANDIN_NO_ENDPOINT)");
  } else if (faults.endpoint_delay.count() > 0) {
    g_timeout_add(static_cast<guint>(faults.endpoint_delay.count()), announce, &daemon);
  } else {
    // From inside the loop, so that a failure can end it.
    g_idle_add(announce, &daemon);
  }
}

void install_signals(Daemon& daemon, const FaultSwitches& faults) {
  // GLib runs quit from the main loop, not inside the signal handler, so Ctrl-C still reaches the
  // cleanup at the end of run.
  g_unix_signal_add(SIGINT, quit, &daemon);
  if (faults.ignore_sigterm) {
    ::signal(SIGTERM, SIG_IGN);
  } else {
    g_unix_signal_add(SIGTERM, quit, &daemon);
  }
  if (faults.exit_after) {
    g_timeout_add_seconds(static_cast<guint>(faults.exit_after->count()), quit, &daemon);
  }
  if (faults.drop_after) {
    g_timeout_add_seconds(static_cast<guint>(faults.drop_after->count()), drop_connections,
                          &daemon);
  }
}

int run() {
  FaultSwitches faults = read_fault_switches();
  Daemon daemon;
  daemon.loop = g_main_loop_new(nullptr, FALSE);
  std::string token = new_token();
  // Declared before the service, whose callback captures it by reference, so it is destroyed after
  // the service.
  RpcServer server(token);
  daemon.server = &server;
  HostService service(
      ServiceOptions{settings_path(), pairing_base(), g_get_host_name(), std::chrono::seconds(300),
                     faults.error_method, faults.silent_method},
      [&server](const std::string& frame) { server.broadcast(frame); });
  server.set_handler([&service](std::string_view text) { return service.handle_frame(text); });
  if (auto listening = server.listen(); !listening) {
    standin_log(listening.error());
    g_main_loop_unref(daemon.loop);
    return 1;
  }
  standin_log("listening on " + server.url());
  // Filled in only after listen has succeeded, so the URL written to the file belongs to a server
  // that is already listening. The token is the one the server was built with.
  daemon.endpoint =
      EndpointDescriptor{"host", server.url(), token, static_cast<uint32_t>(::getpid()), "1"};
  daemon.bad_endpoint = faults.bad_endpoint;
  // Signals come before the announcement: once the file is out, a reader knows the process id and
  // may send SIGTERM, which must already lead to an orderly stop.
  install_signals(daemon, faults);
  schedule_announcement(daemon, faults);

  g_main_loop_run(daemon.loop);

  server.close_all();
  // Safe to call when no file was written, since a file is removed only if it names this process.
  remove_endpoint_if_own(::getpid());
  g_main_loop_unref(daemon.loop);
  standin_log("stopped");
  return daemon.exit_status;
}

}  // namespace
}  // namespace qualmor::standin

int main() {
  return qualmor::standin::run();
}
