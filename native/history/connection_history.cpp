#include "history/connection_history.hpp"

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdlib>
#include <limits>
#include <utility>

#include "core/private_dir.hpp"
#include "history/history_file.hpp"

namespace qualmor {
namespace fs = std::filesystem;
using Json = nlohmann::ordered_json;
namespace {

// The one table for both directions. The names are stored in the log: after renaming one,
// parse_record would drop the older records that carry it. A reason without a row is written as ""
// and its record is refused on reading.
constexpr std::array<std::pair<EndReason, const char*>, 4> kReasons = {{
    {EndReason::HelperLeft, "helperLeft"},
    {EndReason::EndSession, "endSession"},
    {EndReason::DaemonLost, "daemonLost"},
    {EndReason::ProgramStopped, "programStopped"},
}};

// Unlike unicode_env this makes no UTF-8 check, and a variable set to nothing comes back as an
// empty string, not as unset.
std::optional<std::string> env(const char* name) {
  const char* value = std::getenv(name);
  if (!value) return std::nullopt;
  return std::string(value);
}

// For writers only: it creates the directory when needed. Readers open it with create=false and
// take a missing one as an empty history.
Result<PrivateDir> writable_dir(const ConnectionHistory& history) {
  if (history.dir.empty()) return Error{"no state directory for the connection history"};
  auto dir = PrivateDir::open(history.dir, /*create=*/true);
  if (!dir) return Error{dir.error()};
  return std::move(*dir.value());
}

// Text fit for a JSON file: the page's strings are valid UTF-8, but a foreign
// byte must not turn into an exception while a record is written.
std::string dump(const Json& json) {
  // Indent -1 puts everything on one line, and line breaks inside strings are escaped, so a record
  // cannot spill over into a second line of the log.
  return json.dump(-1, ' ', false, Json::error_handler_t::replace);
}

// Well-formed (a foreign byte becomes U+FFFD) and at most `max` bytes long,
// cut at a character's edge.
std::string bounded(const std::string& text, std::size_t max) {
  std::string valid = Json::parse(dump(Json(text))).get<std::string>();
  if (valid.size() <= max) return valid;
  // `valid` is longer than `max`, so valid[end] exists. With max 4 and "abc€" (6 bytes), byte 4 is
  // a continuation byte, so `end` steps back to 3, the lead byte of the euro sign, and "abc"
  // remains.
  std::size_t end = max;
  while (end > 0 && (static_cast<unsigned char>(valid[end]) & 0xC0) == 0x80) --end;
  valid.resize(end);
  return valid;
}

std::optional<Json> parse_object(std::string_view line) {
  // Without exceptions a syntax error yields a discarded value, which is not an object either, so
  // one test covers both.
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
              {"openMs", open.open_ms},
              {"sessionId", open.session_id},
              {"unattended", open.unattended}};
}

// Milliseconds from `from` to `to` on the monotonic clock, never negative.
// Either may have been read from a file, so the difference may not fit: it
// is then as long as can be told.
std::int64_t elapsed(std::int64_t from, std::int64_t to) {
  std::int64_t span = 0;
  if (__builtin_sub_overflow(to, from, &span)) {
    return to > from ? std::numeric_limits<std::int64_t>::max() : 0;
  }
  return std::max<std::int64_t>(0, span);
}

std::optional<OpenConnection> parse_open(std::string_view text) {
  auto json = parse_object(text);
  if (!json || !has(*json, "startedAt", Json::value_t::number_integer) ||
      !has(*json, "lastSeen", Json::value_t::number_integer) ||
      !has(*json, "sessionId", Json::value_t::string) ||
      !has(*json, "unattended", Json::value_t::boolean) ||
      (*json)["startedAt"].get<std::int64_t>() < 0) {
    return std::nullopt;
  }
  OpenConnection open{(*json)["startedAt"].get<std::int64_t>(),
                      (*json)["lastSeen"].get<std::int64_t>(),
                      (*json)["sessionId"].get<std::string>(), (*json)["unattended"].get<bool>()};
  // Written by a version that measured on the wall clock only.
  open.open_ms = has(*json, "openMs", Json::value_t::number_integer)
                     ? std::max<std::int64_t>(0, (*json)["openMs"].get<std::int64_t>())
                     : elapsed(open.started_at, open.last_seen);
  return open;
}

// Whether the last record in the history file is `open`'s connection. Records
// are appended in the order connections end, so a finished one is the last.
bool newest_is(const PrivateDir& dir, const OpenConnection& open) {
  auto lines = read_lines(dir, ConnectionHistory::kFile, kHistoryReadBytes, kHistoryLineMaxBytes);
  if (!lines) return false;
  for (auto line = lines->rbegin(); line != lines->rend(); ++line) {
    if (auto record = parse_record(*line)) {
      return record->started_at == open.started_at && record->session_id == open.session_id;
    }
  }
  return false;
}

Status write_open(const ConnectionHistory& history, const OpenConnection& open) {
  auto dir = writable_dir(history);
  if (!dir) return Error{dir.error()};
  return dir->replace(ConnectionHistory::kOpenFile, dump(open_json(open)) + "\n");
}

Status record_finished(ConnectionHistory& history, const OpenConnection& open, EndReason reason,
                       std::int64_t ended_at, std::int64_t duration_ms) {
  history.pending.push_back(ConnectionRecord{open.started_at, ended_at, open.session_id,
                                             open.unattended, reason, duration_ms});
  if (history.pending.size() > kPendingMax) history.pending.erase(history.pending.begin());
  return write_pending(history);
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
  return Json{
      {"startedAt", record.started_at},   {"endedAt", record.ended_at},
      {"durationMs", record.duration_ms}, {"sessionId", record.session_id},
      {"unattended", record.unattended},  {"endReason", end_reason_name(record.end_reason)}};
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
  const auto started = (*json)["startedAt"].get<std::int64_t>();
  const auto ended = (*json)["endedAt"].get<std::int64_t>();
  // A line without its own duration (a foreign edit) is measured by its
  // labels; times before the epoch, or a duration that cannot be, are no
  // record of ours.
  std::int64_t duration = -1;
  if (has(*json, "durationMs", Json::value_t::number_integer)) {
    duration = (*json)["durationMs"].get<std::int64_t>();
  } else if (started >= 0 && ended >= started) {
    duration = ended - started;
  }
  if (started < 0 || ended < 0 || duration < 0) return std::nullopt;
  return ConnectionRecord{
      started, ended,   (*json)["sessionId"].get<std::string>(), (*json)["unattended"].get<bool>(),
      *reason, duration};
}

ConnectionHistory user_connection_history() {
  return ConnectionHistory{state_dir_for(env("XDG_STATE_HOME"), env("HOME"))};
}

Status note_connected(ConnectionHistory& history, const std::string& session_id, bool unattended,
                      Moment now) {
  if (history.open) return write_pending(history);
  history.open = OpenConnection{now.wall,   now.wall,   bounded(session_id, kSessionIdMaxBytes),
                                unattended, now.steady, 0};
  auto written = write_open(history, *history.open);
  auto earlier = write_pending(history);
  return written ? earlier : written;
}

Status note_still_open(ConnectionHistory& history, Moment now) {
  auto earlier = write_pending(history);
  if (!history.open) return earlier;
  history.open->last_seen = now.wall;
  history.open->open_ms = elapsed(history.open->started_steady, now.steady);
  auto written = write_open(history, *history.open);
  return written ? earlier : written;
}

namespace {

Status close_open(ConnectionHistory& history, EndReason reason, Moment now) {
  const OpenConnection open = *history.open;
  history.open.reset();
  history.ending.reset();
  return record_finished(history, open, reason, now.wall, elapsed(open.started_steady, now.steady));
}

}  // namespace

Status note_ended(ConnectionHistory& history, EndReason reason, Moment now) {
  if (!history.open) return write_pending(history);
  if (reason == EndReason::ProgramStopped) return close_open(history, reason, now);
  if (!history.ending) {
    if (reason != EndReason::EndSession) return close_open(history, reason, now);
    history.ending = ConnectionHistory::Ending{now, std::nullopt};
  } else if (!history.ending->meanwhile && reason != EndReason::EndSession) {
    history.ending->meanwhile = std::pair(reason, now);
  }
  return write_pending(history);
}

Status note_end_session_outcome(ConnectionHistory& history, bool confirmed) {
  if (!history.open || !history.ending) return write_pending(history);
  if (confirmed) return close_open(history, EndReason::EndSession, history.ending->asked);
  if (const auto meanwhile = history.ending->meanwhile) {
    return close_open(history, meanwhile->first, meanwhile->second);
  }
  // The daemon refused the stop and nothing ended: the helper is still there.
  history.ending.reset();
  return write_pending(history);
}

Status write_pending(ConnectionHistory& history) {
  if (history.pending.empty()) return ok_status();
  auto dir = writable_dir(history);
  if (!dir) return Error{dir.error()};
  std::size_t size = 0;
  while (!history.pending.empty()) {
    auto appended = append_line_durably(dir.value(), ConnectionHistory::kFile,
                                        dump(to_json(history.pending.front())));
    if (!appended) return Error{appended.error()};
    size = appended.value();
    history.pending.erase(history.pending.begin());
  }
  // The open file named the connection just written, unless another began.
  if (!history.open) {
    if (auto removed = dir->remove(ConnectionHistory::kOpenFile); !removed) return removed;
  }
  if (size <= history.limit_bytes) return ok_status();
  return trim_to_newest(dir.value(), ConnectionHistory::kFile, history.keep_bytes,
                        kHistoryReadBytes, kHistoryLineMaxBytes);
}

// Pending records count too: note_still_open retries them even with no connection open.
bool needs_ticks(const ConnectionHistory& history) {
  return history.open.has_value() || !history.pending.empty();
}

Status close_interrupted_connection(ConnectionHistory& history) {
  if (history.dir.empty()) return ok_status();
  auto dir = PrivateDir::open(history.dir, /*create=*/false);
  if (!dir) return Error{dir.error()};
  if (!dir.value()) return ok_status();
  auto text = dir.value()->read(ConnectionHistory::kOpenFile, ReadCap{kOpenRecordReadBytes});
  if (!text) return Error{text.error()};
  if (!text.value()) return ok_status();
  auto open = parse_open(text.value()->substr(0, text.value()->find('\n')));
  if (!open) {
    (void)dir.value()->remove(ConnectionHistory::kOpenFile);
    return Error{"unreadable open connection in " + history.open_file().string() + " dropped"};
  }
  open->session_id = bounded(open->session_id, kSessionIdMaxBytes);
  // A shell killed after writing the connection's record, before removing
  // the open file, has recorded it already.
  if (newest_is(*dir.value(), *open)) return dir.value()->remove(ConnectionHistory::kOpenFile);
  return record_finished(history, *open, EndReason::ProgramStopped, open->last_seen, open->open_ms);
}

Result<std::vector<ConnectionRecord>> list_connections(const ConnectionHistory& history) {
  std::vector<ConnectionRecord> records = history.pending;
  if (history.dir.empty()) return records;
  auto dir = PrivateDir::open(history.dir, /*create=*/false);
  if (!dir) return Error{dir.error()};
  if (dir.value()) {
    auto lines =
        read_lines(*dir.value(), ConnectionHistory::kFile, kHistoryReadBytes, kHistoryLineMaxBytes);
    if (!lines) return Error{lines.error()};
    for (const std::string& line : lines.value()) {
      if (auto record = parse_record(line)) records.push_back(std::move(*record));
    }
  }
  std::stable_sort(records.begin(), records.end(),
                   [](const ConnectionRecord& a, const ConnectionRecord& b) {
                     return a.started_at > b.started_at;
                   });
  return records;
}

Status clear_history(ConnectionHistory& history) {
  // Cleared first, or the next write_pending would bring these records back. An open connection is
  // kept and is recorded when it ends.
  history.pending.clear();
  if (history.dir.empty()) return ok_status();
  auto dir = PrivateDir::open(history.dir, /*create=*/false);
  if (!dir) return Error{dir.error()};
  if (!dir.value()) return ok_status();
  return dir.value()->remove(ConnectionHistory::kFile);
}

Moment now_moment() {
  using namespace std::chrono;
  const auto since = [](auto clock_now) {
    return duration_cast<milliseconds>(clock_now.time_since_epoch()).count();
  };
  return Moment{since(system_clock::now()), since(steady_clock::now())};
}

}  // namespace qualmor
