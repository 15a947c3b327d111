#pragma once

#include <nlohmann/json.hpp>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.hpp"

namespace qualmor {

// How a helper's connection ended. Wire names: "helperLeft", "endSession",
// "daemonLost", "programStopped".
enum class EndReason { HelperLeft, EndSession, DaemonLost, ProgramStopped };

std::optional<EndReason> parse_end_reason(std::string_view name);
const char* end_reason_name(EndReason reason);

// A moment as the shell notes it: the wall clock (milliseconds since the
// epoch) says when, the monotonic clock (milliseconds of steady_clock) how
// long. A duration never comes from the wall clock, which the user or the
// time service may move by an hour or a day in the middle of a connection.
struct Moment {
  std::int64_t wall = 0;
  std::int64_t steady = 0;
  Moment() = default;
  Moment(std::int64_t wall, std::int64_t steady) : wall(wall), steady(steady) {}
  // Where the two clocks agree.
  Moment(std::int64_t both) : wall(both), steady(both) {}
};

// One finished connection, as one line of the history file. `started_at` and
// `ended_at` label it on the wall clock (milliseconds since the epoch; an end
// before the start is a clock moved back); `duration_ms` is what passed.
struct ConnectionRecord {
  std::int64_t started_at = 0;
  std::int64_t ended_at = 0;
  std::string session_id;
  bool unattended = false;
  EndReason end_reason = EndReason::HelperLeft;
  std::int64_t duration_ms = 0;
};

// The connection in progress. `last_seen` is the last time the shell noted
// on disk that it was still open (the end a crash leaves behind), `open_ms`
// how long it had then been open; `started_steady` is its start on the
// monotonic clock, which means nothing to a later run.
struct OpenConnection {
  std::int64_t started_at = 0;
  std::int64_t last_seen = 0;
  std::string session_id;
  bool unattended = false;
  std::int64_t started_steady = 0;
  std::int64_t open_ms = 0;
};

nlohmann::ordered_json to_json(const ConnectionRecord& record);
// A line that is not a whole, well-formed record (a torn write, a foreign
// edit) gives nothing.
std::optional<ConnectionRecord> parse_record(std::string_view line);

// The history file keeps at most about this many bytes; past it the oldest
// records go. Reading it keeps at most its newest kHistoryReadBytes of lines,
// so a file grown by other hands is still read (and trimmed) by its newest
// records; a line longer than kHistoryLineMaxBytes (a record is a few hundred
// bytes) is no record and is passed over, whatever its length.
inline constexpr std::size_t kHistoryLimitBytes = 256 * 1024;
inline constexpr std::size_t kHistoryKeepBytes = 192 * 1024;
inline constexpr std::size_t kHistoryReadBytes = 1024 * 1024;
inline constexpr std::size_t kHistoryLineMaxBytes = 64 * 1024;
// The open connection's file holds one short record.
inline constexpr std::size_t kOpenRecordReadBytes = 64 * 1024;
// A session ID longer than this (the daemon's are nine digits) is cut here,
// at a character's edge, before it is stored.
inline constexpr std::size_t kSessionIdMaxBytes = 128;
// Finished connections kept in memory while the disk refuses them.
inline constexpr std::size_t kPendingMax = 1000;

// The shell's record of helper connections: finished ones in
// `connections.jsonl`, the open one in `open-connection.json`, both in `dir`.
// An empty `dir` (no home directory known) keeps no history.
struct ConnectionHistory {
  explicit ConnectionHistory(std::filesystem::path dir = {}) : dir(std::move(dir)) {}

  std::filesystem::path dir;
  std::optional<OpenConnection> open;
  // "End session" was pressed for the open connection at `asked`, and the
  // daemon has not yet confirmed the stop: the end any page reports
  // meanwhile (the helper leaving because of the stop, or the daemon lost)
  // is kept in `meanwhile` until the outcome says which end it was.
  struct Ending {
    Moment asked;
    std::optional<std::pair<EndReason, Moment>> meanwhile;
  };
  std::optional<Ending> ending;
  // Finished connections the disk refused (full, or a file that cannot be
  // written), oldest first: written before any later one, at the next write
  // or retry, and listed meanwhile. Past kPendingMax the oldest go.
  std::vector<ConnectionRecord> pending;
  std::size_t limit_bytes = kHistoryLimitBytes;
  std::size_t keep_bytes = kHistoryKeepBytes;

  static constexpr const char* kFile = "connections.jsonl";
  static constexpr const char* kOpenFile = "open-connection.json";
  std::filesystem::path file() const { return dir / kFile; }
  std::filesystem::path open_file() const { return dir / kOpenFile; }
};

// The history in the user's state directory.
ConnectionHistory user_connection_history();

// Every call below touches the files, so none belongs on the main thread.

// A helper arrived. While a connection is open a further arrival belongs to it.
// The connection is kept in memory also when the disk refuses it.
Status note_connected(ConnectionHistory& history, const std::string& session_id, bool unattended,
                      Moment now);
// Notes on disk that the open connection is still open at `now`.
Status note_still_open(ConnectionHistory& history, Moment now);
// The open connection ended; without one nothing happens. "End session"
// (EndReason::EndSession) only asks for the end: it is recorded once the
// daemon confirmed the stop (`note_end_session_outcome`), and the program
// stopping ends every connection at once.
Status note_ended(ConnectionHistory& history, EndReason reason, Moment now);
// The daemon confirmed the stop "End session" asked for (the connection ends
// as asked), or it did not (the connection ends as it then did meanwhile, or
// stays open).
Status note_end_session_outcome(ConnectionHistory& history, bool confirmed);
// A connection that a killed shell left open is recorded as stopped with the
// program, ending when the shell last knew it open; one it had already
// recorded before it was killed is not recorded again.
Status close_interrupted_connection(ConnectionHistory& history);

// Writes the connections the disk refused before; the first failure stops.
Status write_pending(ConnectionHistory& history);
// Whether a retry or a still-open note is due from time to time.
bool needs_ticks(const ConnectionHistory& history);

// Finished connections, newest first, those still waiting to be written
// included; unreadable lines are skipped.
Result<std::vector<ConnectionRecord>> list_connections(const ConnectionHistory& history);
// Forgets every finished connection, written or waiting; an open one is still
// recorded when it ends.
Status clear_history(ConnectionHistory& history);

Moment now_moment();

}  // namespace qualmor
