#pragma once

#include <nlohmann/json.hpp>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/result.hpp"

namespace qualmor {

// How a helper's connection ended. Wire names: "helperLeft", "endSession",
// "daemonLost", "programStopped".
enum class EndReason { HelperLeft, EndSession, DaemonLost, ProgramStopped };

std::optional<EndReason> parse_end_reason(std::string_view name);
const char* end_reason_name(EndReason reason);

// One finished connection, as one line of the history file. Times are
// milliseconds since the epoch, taken from the shell's clock.
struct ConnectionRecord {
  std::int64_t started_at = 0;
  std::int64_t ended_at = 0;
  std::string session_id;
  bool unattended = false;
  EndReason end_reason = EndReason::HelperLeft;
};

// The connection in progress. `last_seen` is the last time the shell noted
// on disk that it was still open: the end a crash leaves behind.
struct OpenConnection {
  std::int64_t started_at = 0;
  std::int64_t last_seen = 0;
  std::string session_id;
  bool unattended = false;
};

nlohmann::ordered_json to_json(const ConnectionRecord& record);
// A line that is not a whole, well-formed record (a torn write, a foreign
// edit) gives nothing.
std::optional<ConnectionRecord> parse_record(std::string_view line);

// The history file keeps at most about this many bytes; past it the oldest
// records go.
inline constexpr std::size_t kHistoryLimitBytes = 256 * 1024;
inline constexpr std::size_t kHistoryKeepBytes = 192 * 1024;

// The shell's record of helper connections: finished ones in
// `connections.jsonl`, the open one in `open-connection.json`, both in `dir`.
// An empty `dir` (no home directory known) keeps no history.
struct ConnectionHistory {
  explicit ConnectionHistory(std::filesystem::path dir = {}) : dir(std::move(dir)) {}

  std::filesystem::path dir;
  std::optional<OpenConnection> open;
  std::size_t limit_bytes = kHistoryLimitBytes;
  std::size_t keep_bytes = kHistoryKeepBytes;

  std::filesystem::path file() const { return dir / "connections.jsonl"; }
  std::filesystem::path open_file() const { return dir / "open-connection.json"; }
};

// The history in the user's state directory.
ConnectionHistory user_connection_history();

// A helper arrived. While a connection is open a further arrival belongs to it.
Status note_connected(ConnectionHistory& history, const std::string& session_id, bool unattended,
                      std::int64_t now);
// Notes on disk that the open connection is still open at `now`.
Status note_still_open(ConnectionHistory& history, std::int64_t now);
// The open connection ended; without one nothing happens.
Status note_ended(ConnectionHistory& history, EndReason reason, std::int64_t now);
// A connection that a killed shell left open is recorded as stopped with the
// program, ending when the shell last knew it open.
Status close_interrupted_connection(ConnectionHistory& history);

// Finished connections, newest first; unreadable lines are skipped.
Result<std::vector<ConnectionRecord>> list_connections(const ConnectionHistory& history);
// Forgets every finished connection; an open one is still recorded when it ends.
Status clear_history(ConnectionHistory& history);

std::int64_t now_ms();

}  // namespace qualmor
