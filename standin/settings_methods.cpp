/*
 * Registers the methods for clipboard, file transfer, file system access, monitors and liveness.
 * The handlers keep a reference to the shared HostState, which must outlive the table. Setters
 * check their parameter, change the settings through update_settings, which also saves them, and
 * answer with what was really kept; status methods read the settings in memory.
 */
#include <glib.h>

#include <filesystem>

#include "host_state.hpp"
#include "monitors.hpp"

namespace qualmor::standin {
namespace {

std::string receive_dir() {
  // The lookup gives null when the user has no download directory configured, hence the fallback
  // below the home directory.
  if (const char* downloads = g_get_user_special_dir(G_USER_DIRECTORY_DOWNLOAD)) return downloads;
  return (std::filesystem::path(g_get_home_dir()) / "Downloads").string();
}

using Switch = bool HostSettings::*;

// The two switches share one shape: read `enabled`, store it, report whether
// it was kept.
Handler switch_setter(HostState& state, Switch member) {
  // The member pointer is captured by value, as it is a parameter of a function that has returned
  // by the time the handler runs.
  return [&state, member](const json& params) -> Answer {
    auto enabled = bool_param(params, "enabled");
    if (auto* error = std::get_if<RpcError>(&enabled)) return *error;
    auto saved =
        state.update_settings([&](HostSettings& s) { s.*member = std::get<bool>(enabled); });
    return success(saved.ok());
  };
}

Answer set_fs_access(HostState& state, const json& params) {
  auto access = string_param(params, "access");
  if (auto* error = std::get_if<RpcError>(&access)) return *error;
  const std::string& level = std::get<std::string>(access);
  // An unknown level is an ordinary result with success false and the level still in force; a
  // missing or unusable parameter was already answered as an RPC error.
  if (!valid_fs_access(level)) {
    return json{
        {"success", false},
        {"access", state.settings.fs_access},
        {"message", "Unknown access level \"" + level + "\"; expected Off, ReadOnly or Full."}};
  }
  auto saved = state.update_settings([&](HostSettings& s) { s.fs_access = level; });
  // Read after the update: if the level was Off and saving ReadOnly fails, the answer is success
  // false with access Off.
  return json{{"success", saved.ok()}, {"access", state.settings.fs_access}};
}

}  // namespace

void add_settings_methods(MethodTable& table, HostState& state) {
  table["clipboard.status"] = [&state](const json&) -> Answer {
    return json{
        {"success", true}, {"enabled", state.settings.clipboard_enabled}, {"available", true}};
  };
  table["clipboard.setEnabled"] = switch_setter(state, &HostSettings::clipboard_enabled);
  table["fileTransfer.status"] = [&state](const json&) -> Answer {
    return json{{"enabled", state.settings.file_transfer_enabled}, {"receiveDir", receive_dir()}};
  };
  table["fileTransfer.setEnabled"] = switch_setter(state, &HostSettings::file_transfer_enabled);
  table["fs.status"] = [&state](const json&) -> Answer {
    return json{{"access", state.settings.fs_access}};
  };
  table["fs.setAccess"] = [&state](const json& params) { return set_fs_access(state, params); };

  table["monitor.list"] = [](const json&) -> Answer {
    json monitors = json::array();
    for (const auto& monitor : list_monitors()) monitors.push_back(to_json(monitor));
    return json{{"monitors", monitors}};
  };
  table["getStatus"] = [&state](const json&) -> Answer {
    // The steady clock keeps uptime free of changes to the system time. The count is fractional,
    // so 1500 ms is reported as 1.5.
    std::chrono::duration<double> up = std::chrono::steady_clock::now() - state.started;
    return json{{"role", "host"}, {"uptimeSeconds", up.count()}};
  };
  table["ping"] = [](const json&) -> Answer { return json{{"pong", true}}; };
}

}  // namespace qualmor::standin
