#pragma once

#include <gtk/gtk.h>

#include <memory>

#include "app/config.hpp"
#include "app/platform_commands.hpp"
#include "daemon/state.hpp"
#include "history/connection_history.hpp"
#include "platform/dispatcher.hpp"
#include "platform/gtk_windows.hpp"
#include "platform/task_runtime.hpp"
#include "tray/tray_registry.hpp"

namespace qualmor {

// The assembled program: configuration, task runtime, host commands and, once
// the event loop is ready, the windows.
struct Application {
  explicit Application(AppConfig config) : config(std::move(config)) {}

  AppConfig config;
  TaskRuntime runtime;
  Dispatcher dispatcher{runtime};
  GtkApplication* gtk_app = nullptr;
  std::unique_ptr<GtkWindowShell> windows;
  std::unique_ptr<PlatformCommands> platform;
  // The one daemon this shell supervises, shared by all host commands.
  DaemonState daemon{runtime.executor()};
  TrayRegistry tray;
  // Helper connections, kept in the user's state directory.
  ConnectionHistory history = user_connection_history();
  bool ready = false;
};

// The program's entry: assembles the application and runs the event loop.
// Never returns; the process ends with the loop.
[[noreturn]] void run();

}  // namespace qualmor
