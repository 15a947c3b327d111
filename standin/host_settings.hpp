#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "core/result.hpp"
#include "rpc.hpp"

namespace qualmor::standin {

// One user who may reach this host without a PIN.
struct AccessEntry {
  std::string id;
  std::string userId;
  std::string name;
  std::string email;
  std::string linkedAt;  // ISO 8601
};

// Everything the stand-in keeps across restarts.
struct HostSettings {
  bool clipboard_enabled = true;
  bool file_transfer_enabled = true;
  std::string fs_access = "Off";
  std::string device_id;  // stable host id, created on first start
  bool enrolled = false;
  std::vector<AccessEntry> pairings;
};

bool valid_fs_access(const std::string& level);

json to_json(const AccessEntry& entry);
json to_json(const HostSettings& settings);
Result<HostSettings> settings_from_json(const json& doc);

// Reads the settings file. A missing file gives defaults; a corrupt one is
// reported on standard error and replaced by defaults on disk. Either way the
// result has a device id, and a newly made one is saved at once so that it
// stays the same across restarts.
HostSettings load_settings(const std::filesystem::path& path);
Status save_settings(const std::filesystem::path& path, const HostSettings& settings);

// Where the settings live: beside the endpoint file, so that a test's private
// XDG_DATA_HOME isolates both.
std::filesystem::path settings_path();

}  // namespace qualmor::standin
