#pragma once

#include "app/config.hpp"
#include "platform/dispatcher.hpp"
#include "platform/gtk_windows.hpp"

namespace qualmor {

// The built-in platform commands, "plugin:SERVICE|COMMAND", each checked
// against the access-control table for the calling window's label.
class PlatformCommands {
 public:
  PlatformCommands(const AppConfig& config, GtkWindowShell& windows)
      : config_(config), windows_(windows) {}

  Result<Json> invoke(const std::string& command, const Json& args, const Caller& caller);

 private:
  Result<Json> app_command(const std::string& name);
  Result<Json> event_command(const std::string& name, const Json& args, const Caller& caller);
  Result<Json> window_command(const std::string& name, const Json& args, const Caller& caller);

  const AppConfig& config_;
  GtkWindowShell& windows_;
};

// The user's locale as a BCP 47 tag ("de-CH"), or nothing when unknown.
std::optional<std::string> system_locale();

}  // namespace qualmor
