#include "host_settings.hpp"

#include <glib.h>

#include <fstream>

#include "core/file_io.hpp"
#include "endpoint/endpoint.hpp"
#include "standin_log.hpp"

namespace qualmor::standin {
namespace {

// Settings with every pairing a person could make stay far below this.
constexpr std::size_t kSettingsFileMaxBytes = 1024 * 1024;

// Missing members keep their defaults; a member of the wrong type throws, and
// the caller treats the whole file as corrupt.
template <typename T>
void read_member(const json& doc, const char* name, T& into) {
  // A member that is present but null is found too, so it throws instead of keeping the default.
  if (auto it = doc.find(name); it != doc.end()) into = it->get<T>();
}

AccessEntry entry_from_json(const json& doc) {
  AccessEntry entry;
  read_member(doc, "id", entry.id);
  read_member(doc, "userId", entry.userId);
  read_member(doc, "name", entry.name);
  read_member(doc, "email", entry.email);
  read_member(doc, "linkedAt", entry.linkedAt);
  return entry;
}

std::string new_device_id() {
  g_autofree char* uuid = g_uuid_string_random();
  return uuid;
}

Result<HostSettings> parse_settings_file(const std::filesystem::path& path) {
  auto text = read_whole_file(path, kSettingsFileMaxBytes);
  if (!text) return Error{text.error()};
  auto doc = json::parse(text.value(), nullptr, /*allow_exceptions=*/false);
  if (doc.is_discarded()) return Error{"not valid JSON"};
  return settings_from_json(doc);
}

}  // namespace

bool valid_fs_access(const std::string& level) {
  return level == "Off" || level == "ReadOnly" || level == "Full";
}

json to_json(const AccessEntry& entry) {
  return json{{"id", entry.id},
              {"userId", entry.userId},
              {"name", entry.name},
              {"email", entry.email},
              {"linkedAt", entry.linkedAt}};
}

// A name changed here but not in settings_from_json raises no error on loading: the member counts
// as missing and falls back to its default.
json to_json(const HostSettings& settings) {
  json pairings = json::array();
  for (const auto& entry : settings.pairings) pairings.push_back(to_json(entry));
  return json{{"clipboardEnabled", settings.clipboard_enabled},
              {"fileTransferEnabled", settings.file_transfer_enabled},
              {"fsAccess", settings.fs_access},
              {"deviceId", settings.device_id},
              {"enrolled", settings.enrolled},
              {"pairings", pairings}};
}

Result<HostSettings> settings_from_json(const json& doc) {
  if (!doc.is_object()) return Error{"not a JSON object"};
  HostSettings settings;
  try {
    read_member(doc, "clipboardEnabled", settings.clipboard_enabled);
    read_member(doc, "fileTransferEnabled", settings.file_transfer_enabled);
    read_member(doc, "fsAccess", settings.fs_access);
    read_member(doc, "deviceId", settings.device_id);
    read_member(doc, "enrolled", settings.enrolled);
    if (auto it = doc.find("pairings"); it != doc.end()) {
      // Converting to a vector throws unless the member is an array; iterating the JSON value
      // directly would also accept an object and walk its values.
      for (const auto& entry : it->get<std::vector<json>>()) {
        // find on a non-object simply finds nothing, so without this check a stray 7 in the array
        // would become a pairing with every field empty.
        if (!entry.is_object()) return Error{"a pairing is not a JSON object"};
        settings.pairings.push_back(entry_from_json(entry));
      }
    }
  } catch (const json::exception& e) {
    return Error{json_error_text(e)};
  }
  // Runs after the reads, so it also covers the default "Off". The comparison is case-sensitive:
  // "readonly" rejects the file.
  if (!valid_fs_access(settings.fs_access)) {
    return Error{"unknown file browser access \"" + settings.fs_access + "\""};
  }
  return settings;
}

HostSettings load_settings(const std::filesystem::path& path) {
  HostSettings settings;
  bool save = false;
  if (std::ifstream probe(path); probe) {
    auto parsed = parse_settings_file(path);
    if (parsed) {
      settings = std::move(parsed.value());
    } else {
      standin_log("settings file " + path.string() + " is corrupt (" + parsed.error() +
                  ") - replacing it with defaults");
      save = true;
    }
  }
  // Covers a first start, a replaced corrupt file, and a valid file whose deviceId is missing or
  // empty; in the last case the other settings are kept.
  if (settings.device_id.empty()) {
    settings.device_id = new_device_id();
    save = true;
  }
  if (save) {
    // A failed save is only logged, and the daemon carries on with the settings in memory. A
    // device id made in this run is then lost at exit.
    if (auto saved = save_settings(path, settings); !saved) standin_log(saved.error());
  }
  return settings;
}

Status save_settings(const std::filesystem::path& path, const HostSettings& settings) {
  // The directory must exist first, because the atomic write puts its temporary file there.
  if (auto made = ensure_directory(path.parent_path(), 0700); !made) return made;
  return write_file_atomically(path, to_json(settings).dump(2) + "\n", 0600);
}

std::filesystem::path settings_path() {
  return product_dir() / "standin-host-settings.json";
}

}  // namespace qualmor::standin
