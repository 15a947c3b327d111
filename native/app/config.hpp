#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/window_config.hpp"

namespace qualmor {

// Nothing on Linux reads these: the access-control table refuses the updater commands.
struct UpdaterConfig {
  bool active = true;
  std::vector<std::string> endpoints;
  std::string pubkey;
  std::string windows_install_mode;
};

struct Identity {
  std::string product_name;
  std::string version;
  std::string identifier;
  std::string package_name;  // nothing on Linux reads it: packaging names the package
  std::string description;   // nothing on Linux reads it: packaging describes the package
};

// The compiled-in configuration. Built once at start-up, read-only after.
struct AppConfig {
  Identity identity;
  std::vector<WindowConfig> windows;
  UpdaterConfig updater;
  std::vector<std::string> bundle_icons;  // nothing on Linux reads it: packaging installs icons
  std::vector<std::string> acl_labels;
  std::vector<std::string> acl_commands;  // "plugin:SERVICE|COMMAND", sorted

  // The first window-table entry with this label, if any.
  const WindowConfig* window(std::string_view label) const;
  // Whether a window labelled `label` may invoke platform command `command`.
  bool acl_allows(std::string_view label, std::string_view command) const;
};

AppConfig build_app_config();

}  // namespace qualmor
