#include "history/connection_history.hpp"

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdlib>
#include <utility>

#include "history/history_file.hpp"
#include "platform/file_io.hpp"

namespace qualmor {
namespace fs = std::filesystem;
using Json = nlohmann::ordered_json;
namespace {

constexpr std::array<std::pair<EndReason, const char*>, 4> kReasons = {{
    {EndReason::HelperLeft, "helperLeft"},
    {EndReason::EndSession, "endSession"},
    {EndReason::DaemonLost, "daemonLost"},
    {EndReason::ProgramStopped, "programStopped"},
}};

std::optional<std::string> env(const char* name) {
  const char* value = std::getenv(name);
  if (!value) return std::nullopt;
  return std::string(value);
}

Status require_dir(const ConnectionHistory& history) {
  if (history.dir.empty()) return Error{"no state directory for the connection history"};
  return ensure_private_dir(history.dir);
}

std::optional<Json> parse_object(std::string_view line) {
  Json json = Json::parse(line, nullptr, /*allow_exceptions=*/false);
  if (!json.is_object()) return std::nullopt;
  return json;
}

bool has(const Json& json, const char* key, Json::value_t type) {
  auto it = json.find(key);
  if (it == json.end()) return false;
  // Whole numbers come back unsigned when they are not negative.
  if (type == Json::value_t::number_integer) return it->is_number_integer();
  return it->type() == type;
}

Json open_json(const OpenConnection& open) {
  return Json{{"startedAt", open.started_at},
              {"lastSeen", open.last_seen},
              {"sessionId", open.session_id},
              {"unattended", open.unattended}};
}

std::optional<OpenConnection> parse_open(std::string_view text) {
  auto json = parse_object(text);
  if (!json || !has(*json, "startedAt", Json::value_t::number_integer) ||
      !has(*json, "lastSeen", Json::value_t::number_integer) ||
      !has(*json, "sessionId", Json::value_t::string) ||
      !has(*json, "unattended", Json::value_t::boolean)) {
    return std::nullopt;
  }
  return OpenConnection{(*json)["startedAt"].get<std::int64_t>(),
                        (*json)["lastSeen"].get<std::int64_t>(),
                        (*json)["sessionId"].get<std::string>(), (*json)["unattended"].get<bool>()};
}

Status write_open(const ConnectionHistory& history, const OpenConnection& open) {
  return write_file_atomically(history.open_file(), open_json(open).dump() + "\n", 0600);
}

Status record_finished(ConnectionHistory& history, const OpenConnection& open, EndReason reason,
                       std::int64_t ended_at) {
  if (auto ready = require_dir(history); !ready) return ready;
  const ConnectionRecord record{open.started_at, std::max(ended_at, open.started_at),
                                open.session_id, open.unattended, reason};
  if (auto appended = append_line_durably(history.file(), to_json(record).dump()); !appended) {
    return appended;
  }
  std::error_code ignored;
  fs::remove(history.open_file(), ignored);
  return trim_to_newest(history.file(), history.limit_bytes, history.keep_bytes);
}

}  // namespace

std::optional<EndReason> parse_end_reason(std::string_view name) {
  for (const auto& [reason, wire] : kReasons) {
    if (name == wire) return reason;
  }
  return std::nullopt;
}

const char* end_reason_name(EndReason reason) {
  for (const auto& [known, wire] : kReasons) {
    if (known == reason) return wire;
  }
  return "";
}

Json to_json(const ConnectionRecord& record) {
  return Json{{"startedAt", record.started_at},
              {"endedAt", record.ended_at},
              {"durationMs", record.ended_at - record.started_at},
              {"sessionId", record.session_id},
              {"unattended", record.unattended},
              {"endReason", end_reason_name(record.end_reason)}};
}

std::optional<ConnectionRecord> parse_record(std::string_view line) {
  auto json = parse_object(line);
  if (!json || !has(*json, "startedAt", Json::value_t::number_integer) ||
      !has(*json, "endedAt", Json::value_t::number_integer) ||
      !has(*json, "sessionId", Json::value_t::string) ||
      !has(*json, "unattended", Json::value_t::boolean) ||
      !has(*json, "endReason", Json::value_t::string)) {
    return std::nullopt;
  }
  auto reason = parse_end_reason((*json)["endReason"].get<std::string>());
  if (!reason) return std::nullopt;
  return ConnectionRecord{
      (*json)["startedAt"].get<std::int64_t>(), (*json)["endedAt"].get<std::int64_t>(),
      (*json)["sessionId"].get<std::string>(), (*json)["unattended"].get<bool>(), *reason};
}

ConnectionHistory user_connection_history() {
  return ConnectionHistory{state_dir_for(env("XDG_STATE_HOME"), env("HOME"))};
}

Status note_connected(ConnectionHistory& history, const std::string& session_id, bool unattended,
                      std::int64_t now) {
  if (history.open) return ok_status();
  if (auto ready = require_dir(history); !ready) return ready;
  const OpenConnection open{now, now, session_id, unattended};
  if (auto written = write_open(history, open); !written) return written;
  history.open = open;
  return ok_status();
}

Status note_still_open(ConnectionHistory& history, std::int64_t now) {
  if (!history.open) return ok_status();
  OpenConnection updated = *history.open;
  updated.last_seen = now;
  if (auto written = write_open(history, updated); !written) return written;
  history.open = updated;
  return ok_status();
}

Status note_ended(ConnectionHistory& history, EndReason reason, std::int64_t now) {
  if (!history.open) return ok_status();
  const OpenConnection open = *history.open;
  history.open.reset();
  return record_finished(history, open, reason, now);
}

Status close_interrupted_connection(ConnectionHistory& history) {
  if (history.dir.empty()) return ok_status();
  auto lines = read_lines(history.open_file());
  if (!lines) return Error{lines.error()};
  if (lines.value().empty()) return ok_status();
  auto open = parse_open(lines.value().front());
  if (!open) {
    std::error_code ignored;
    fs::remove(history.open_file(), ignored);
    return Error{"unreadable open connection in " + history.open_file().string() + " dropped"};
  }
  return record_finished(history, *open, EndReason::ProgramStopped, open->last_seen);
}

Result<std::vector<ConnectionRecord>> list_connections(const ConnectionHistory& history) {
  if (history.dir.empty()) return std::vector<ConnectionRecord>{};
  auto lines = read_lines(history.file());
  if (!lines) return Error{lines.error()};
  std::vector<ConnectionRecord> records;
  for (const std::string& line : lines.value()) {
    if (auto record = parse_record(line)) records.push_back(std::move(*record));
  }
  std::stable_sort(records.begin(), records.end(),
                   [](const ConnectionRecord& a, const ConnectionRecord& b) {
                     return a.started_at > b.started_at;
                   });
  return records;
}

Status clear_history(ConnectionHistory& history) {
  if (history.dir.empty()) return ok_status();
  std::error_code error;
  fs::remove(history.file(), error);
  if (error) return Error{"cannot clear " + history.file().string() + ": " + error.message()};
  return ok_status();
}

std::int64_t now_ms() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

}  // namespace qualmor
