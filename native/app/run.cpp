#include <glib-unix.h>
#include <gtk/gtk.h>
#include <pthread.h>
#include <signal.h>

#include <cstdlib>
#include <exception>
#include <memory>
#include <optional>
#include <string_view>

#include "app/application.hpp"
#include "app/assets.hpp"
#include "app/config.hpp"
#include "app/daemon_liveness.hpp"
#include "app/platform_commands.hpp"
#include "app/window_commands.hpp"
#include "autostart/autostart_commands.hpp"
#include "core/dispatcher.hpp"
#include "core/log.hpp"
#include "core/process_watch.hpp"
#include "core/relaunch.hpp"
#include "core/windows.hpp"
#include "daemon/daemon_commands.hpp"
#include "daemon/resolve.hpp"
#include "daemon/state.hpp"
#include "daemon/supervision.hpp"
#include "display/desktop_watch.hpp"
#include "display/loss.hpp"
#include "display/system.hpp"
#include "history/connection_history.hpp"
#include "history/history_commands.hpp"
#include "notices/notice_commands.hpp"
#include "notices/notice_pacing.hpp"
#include "notices/notification.hpp"
#include "presence/helper_presence.hpp"
#include "presence/presence_commands.hpp"
#include "shell/color_scheme.hpp"
#include "shell/desktop_application.hpp"
#include "shell/gtk_window_shell.hpp"
#include "shell/web_context.hpp"
#include "tray/main_in_reach.hpp"
#include "tray/tray_commands.hpp"
#include "tray/tray_icon.hpp"
#include "tray/tray_registry.hpp"
#ifdef QUALMOR_TEST_HOOKS
#include "shell/test_control.hpp"
#endif

namespace qualmor {
namespace {

constexpr size_t kConfigThreadStack = 8 * 1024 * 1024;

// The assembled program: configuration, task runtime, host commands and, once
// the event loop is ready, the windows.
struct Application {
  explicit Application(AppConfig config) : config(std::move(config)) {}

  AppConfig config;
  TaskRuntime runtime;
  // Every host command, the platform ones included, behind one access check.
  Dispatcher dispatcher{runtime, [this](const std::string& command, const Caller& caller) {
                          return check_access(config, command, caller);
                        }};
  GtkApplication* gtk_app = nullptr;
  std::unique_ptr<GtkWindowShell> windows;
  // The one daemon this shell supervises, shared by all host commands.
  DaemonState daemon{runtime.executor()};
  TrayRegistry tray;
  // The tray icon where a panel shows it, else main kept in the window list.
  std::unique_ptr<MainInReach> main_in_reach;
  // Helper connections, kept in the user's state directory.
  HistoryKeeper history{user_connection_history()};
  // Where a connected helper shows, through every change of the desktop.
  std::unique_ptr<HelperPresence> helper;
  std::unique_ptr<DesktopWatch> desktop_watch;
  // Asks the daemon on a schedule whether it still answers.
  std::unique_ptr<Heartbeat> heartbeat;
  bool ready = false;
  // Started with the background option: no splash, main stays out of view.
  bool background = false;
};

[[noreturn]] void fatal(const std::string& message, int status = 1) {
  log_raw_line(message);
  std::exit(status);
}

struct ConfigJob {
  std::optional<AppConfig> config;
};

void* build_config_thread(void* data) {
  // "generated pondra context creation", cut to the 15 bytes a thread name holds.
  pthread_setname_np(pthread_self(), "generated pondr");
  auto* job = static_cast<ConfigJob*>(data);
  try {
#ifdef QUALMOR_TEST_HOOKS
    if (std::getenv("QUALMOR_TEST_CONFIG_FAILURE")) throw std::runtime_error("test failure");
#endif
    job->config = build_app_config();
  } catch (...) {
    job->config.reset();
  }
  return nullptr;
}

// Builds the compiled-in configuration on its own thread with an 8 MiB stack.
AppConfig build_config_on_thread() {
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  pthread_attr_setstacksize(&attr, kConfigThreadStack);
  ConfigJob job;
  pthread_t thread;
  const int created = pthread_create(&thread, &attr, build_config_thread, &job);
  pthread_attr_destroy(&attr);
  if (created != 0) fatal("unable to create thread with 8MiB stack");
  pthread_join(thread, nullptr);
  if (!job.config) fatal("the generated Pondra `Context` panicked during creation", 101);
  return std::move(*job.config);
}

void require_session_bus() {
  GError* error = nullptr;
  GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
  if (!bus) {
    std::string text = error ? error->message : "unknown error";
    g_clear_error(&error);
    fatal("[pondra] cannot reach the session bus for the single-instance guard: " + text);
  }
  g_object_unref(bus);
}

Result<SchemeResponse> serve_path(const std::string& path) {
  auto asset = serve_asset(embedded_assets(), path);
  if (!asset) return Error{asset.error()};
  return SchemeResponse{asset.value().mime_type, std::move(asset.value().body)};
}

void on_second_instance(Application& app) {
  log_line("second-instance attempt \u2014 focusing existing window");
  WindowFacility& windows = *app.windows;
  if (windows.exists(kMainWindow)) {
    bring_forward(windows, kMainWindow);
  } else if (windows.exists(kSplashWindow)) {
    (void)windows.focus(kSplashWindow);
  }
}

// The tray's "Beenden", and what ending the session (SIGTERM, SIGHUP) or an
// interrupt does: the daemon goes with the program; its endpoint file stays.
void quit(Application& app) {
  kill_and_reap_child(app.daemon);
  g_application_quit(G_APPLICATION(app.gtk_app));
}

gboolean on_stop_signal(gpointer data) {
  quit(*static_cast<Application*>(data));
  return G_SOURCE_CONTINUE;
}

// What every end of the process does first, however it ends (the loop
// returned, a relaunch, the display gone): a helper's open connection is
// recorded as ended by the program's stop, no task runs on, and the daemon
// goes with the program. Its endpoint file stays.
void wind_down(Application& app) {
  close_open_connection_at_exit(app.history);
  app.runtime.stop();
  // Also a spawn that was already under way.
  kill_and_reap_child(app.daemon);
}

// Ends the process once the loop has returned. Tasks may still be suspended
// in the runtime (a start waiting for its endpoint file) with references to
// the daemon state; running destructors under them would pull that state
// away, so the process ends without them, as a relaunch does.
[[noreturn]] void end_process(Application& app, int status) {
  wind_down(app);
  std::_Exit(status);
}

void relaunch(Application& app) {
  wind_down(app);
  relaunch_process([&app] {
    // Give up the single-instance name first, or the new process could take
    // this one for the running instance and leave.
    GDBusConnection* bus = g_application_get_dbus_connection(G_APPLICATION(app.gtk_app));
    if (!bus) return;
    GVariant* reply = g_dbus_connection_call_sync(
        bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "ReleaseName",
        g_variant_new("(s)", app.config.identity.identifier.c_str()), nullptr,
        G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr);
    if (reply) g_variant_unref(reply);
  });
}

// The setup step: runs once the windows exist.
void setup(Application& app) {
  log_line(app.background
               ? "setup() complete \u2014 started in the background, daemon spawn deferred "
                 "to main"
               : "setup() complete \u2014 daemon spawn deferred to splash");
  app.main_in_reach = std::make_unique<MainInReach>(
      *app.windows,
      ReachHooks{
          [&app](bool minimizes) { app.windows->set_close_minimizes(minimizes); },
          [&app] { return install_tray_icon(app.tray, *app.windows, [&app] { quit(app); }); },
          show_startup_notification});
  app.main_in_reach->start();
}

// The desktop's own Quit (GNOME's top bar and dash) activates the
// application's exported `quit` action.
void add_quit_action(Application& app) {
  GSimpleAction* action = g_simple_action_new("quit", nullptr);
  g_signal_connect(action, "activate", G_CALLBACK(+[](GSimpleAction*, GVariant*, gpointer data) {
                     quit(*static_cast<Application*>(data));
                   }),
                   &app);
  g_action_map_add_action(G_ACTION_MAP(app.gtk_app), G_ACTION(action));
  g_object_unref(action);
}

void on_ready(Application& app) {
  // The session ending takes the display along: the daemon goes with the
  // program, and a helper's connection ends as stopped with it, now.
  on_display_lost([&app] {
    log_line("the display went away \u2014 ending with the session");
    wind_down(app);
  });
  // Before the pages load, so that they start in the desktop's scheme when the
  // portal answers in time, and follow it when it answers later.
  follow_desktop_color_scheme();
  for (const WindowConfig& window : app.config.windows) {
    // The main page starts the daemon too, so a quiet start needs no splash.
    if (app.background && window.label == kSplashWindow) continue;
    if (auto created = app.windows->create(window); !created) {
      fatal("Failed to setup app: " + created.error());
    }
  }
#ifdef QUALMOR_TEST_HOOKS
  start_test_control([&app](const std::string& label) { return app.windows->web_view(label); });
#endif
  app.desktop_watch = std::make_unique<DesktopWatch>([&app] { app.helper->desktop_changed(); });
  // Every close the program did not ask for. Main stays while it is the only
  // sign of a helper. The indicator the desktop closed is shown again once
  // the desktop has settled: a compositor closes a layer surface as its
  // output goes, before the monitors tell of the change.
  app.windows->set_close_guard([&app](std::string_view label) {
    if (label == kMainWindow) return app.helper->keep_main_on_close();
    if (label == kIndicatorWindow && app.helper->indicator_closed()) app.desktop_watch->poke();
    return false;
  });
  setup(app);
}

void on_activate(GApplication*, gpointer data) {
  auto& app = *static_cast<Application*>(data);
  if (app.ready) {
    on_second_instance(app);
    return;
  }
  app.ready = true;
  on_ready(app);
}

GtkApplication* create_gtk_application(const AppConfig& config) {
  GtkApplication* gtk_app =
      create_desktop_application(config.identity.identifier.c_str(), G_APPLICATION_DEFAULT_FLAGS);
  GError* error = nullptr;
  if (!g_application_register(G_APPLICATION(gtk_app), nullptr, &error)) {
    // The bus is there but the name cannot be had: run without the guard.
    g_clear_error(&error);
    g_object_unref(gtk_app);
    gtk_app =
        create_desktop_application(config.identity.identifier.c_str(), G_APPLICATION_NON_UNIQUE);
  }
  return gtk_app;
}

bool asks_background(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    if (argv[i] == kBackgroundOption) return true;
  }
  return false;
}

// The entry in the user's autostart directory, found from the environment.
Result<AutostartEntry> user_autostart_entry(const AppConfig& config) {
  auto dir = autostart_dir(std::getenv("XDG_CONFIG_HOME"), std::getenv("HOME"));
  if (!dir) return Error{dir.error()};
  auto program = current_exe_path();
  if (!program) return Error{program.error()};
  return AutostartEntry(dir.value(), config.identity.identifier, program.value());
}

// Every host command the pages can call, registered here and nowhere else:
// each module's own, and from app/ those that need the configuration or the
// program's ways out.
void register_host_commands(Application& app) {
  Dispatcher& dispatcher = app.dispatcher;
  const auto emit_to_all = [&app](const std::string& event, const Json& payload) {
    app.windows->emit(event, payload);
  };
  register_platform_commands(dispatcher, *app.windows, app.config);
  register_window_commands(dispatcher, *app.windows, app.config,
                           {[&app] { quit(app); }, [&app] { relaunch(app); }});
  register_daemon_commands(dispatcher, app.daemon, emit_to_all);
  register_presence_commands(dispatcher, *app.helper);
  register_tray_commands(dispatcher, app.tray);
  register_notice_commands(dispatcher, *app.windows, paced_notices(show_notification));
  register_history_commands(dispatcher, app.history, [&app](HelperNews news, bool unattended) {
    switch (news) {
      case HelperNews::Arrived:
        return app.helper->arrived(unattended);
      case HelperNews::Left:
        return app.helper->left();
      case HelperNews::EndedByChoice:
        return app.helper->left(true);
      case HelperNews::EndRefused:
        return app.helper->end_refused();
    }
  });
  register_autostart_commands(dispatcher, [&app] { return user_autostart_entry(app.config); });
}

}  // namespace

void run(int argc, char** argv) {
  log_line("run() entry");
  require_session_bus();
  choose_display_backend();
  prepare_webkit_environment();

  static Application app(build_config_on_thread());
  app.gtk_app = create_gtk_application(app.config);
  app.background = asks_background(argc, argv);
  char program[] = "qualmor-host";
  char* loop_argv[] = {program, nullptr};
  if (g_application_get_is_remote(G_APPLICATION(app.gtk_app))) {
    // A quiet start finds the program running (started by hand before the
    // desktop got to its autostart entries): it leaves it as it is.
    if (app.background) {
      log_line("already running \u2014 a background start leaves it as it is");
      std::exit(0);
    }
    // Another instance runs: running a remote application only activates the
    // first one (it brings its window forward) and ends here, before any window.
    g_application_run(G_APPLICATION(app.gtk_app), 1, loop_argv);
    std::exit(0);
  }

  app.windows = std::make_unique<GtkWindowShell>(
      app.gtk_app, [] { return create_web_context("qualmor-host", serve_path); },
      [](const Caller& caller, const std::string& command, const Json& args, Reply reply) {
        app.dispatcher.invoke(command, args, caller, std::move(reply));
      });
  add_quit_action(app);
  app.helper = std::make_unique<HelperPresence>(*app.windows, app.tray);
  close_interrupted_connection_logged(app.history);
  register_host_commands(app);
#ifdef QUALMOR_TEST_HOOKS
  // The bench measures what the heartbeat costs an idle program by running
  // once without it.
  const bool heartbeat = std::getenv("QUALMOR_TEST_NO_HEARTBEAT") == nullptr;
#else
  const bool heartbeat = true;
#endif
  if (heartbeat) {
    app.heartbeat = start_heartbeat(
        app.daemon, [] { return app.helper && app.helper->connected(); },
        [](const std::string& event, const Json& payload) { app.windows->emit(event, payload); });
  }

  // Noticed at once, so that a daemon that died is reaped and not left a zombie.
  app.daemon.watch_child = [](pid_t pid) {
    watch_process_exit(pid, [] { reap_dead_child(app.daemon); });
  };

  g_signal_connect(app.gtk_app, "activate", G_CALLBACK(on_activate), &app);
  for (const int signal : {SIGTERM, SIGINT, SIGHUP})
    g_unix_signal_add(signal, on_stop_signal, &app);
  end_process(app, g_application_run(G_APPLICATION(app.gtk_app), 1, loop_argv));
}

}  // namespace qualmor
