#pragma once

#include <gtk/gtk.h>

#include <functional>
#include <memory>

#include "app/config.hpp"
#include "app/dispatcher.hpp"
#include "app/platform_commands.hpp"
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
  TrayRegistry tray;
  // Kills and reaps the daemon child, if there is one: the tray's quit entry
  // and relaunch_app end it before the program goes.
  std::function<void()> end_daemon_child;
  bool ready = false;
};

// The program's entry: assembles the application and runs the event loop.
// Never returns; the process ends with the loop.
[[noreturn]] void run();

}  // namespace qualmor
