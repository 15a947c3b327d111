#pragma once

#include <functional>

#include "history/connection_history.hpp"
#include "platform/dispatcher.hpp"

namespace qualmor {

// While a connection is open the shell notes on disk this often that it still
// is, which bounds what a crash can lose of its duration.
inline constexpr unsigned kStillOpenIntervalSeconds = 30;

// The history as the pages see it: finished connections newest first, behind
// the open one (whose end, duration and reason are null).
Result<Json> connection_history_json(const ConnectionHistory& history);

// Registers `note_helper_connected` {sessionId, unattended},
// `note_helper_disconnected` {reason}, `list_connection_history` and
// `clear_connection_history`. The history must outlive the dispatcher.
// `on_report` hears every arrival (true) and end (false) a page reports,
// whether or not the history could be written.
void register_history_commands(Dispatcher& dispatcher, ConnectionHistory& history,
                               std::function<void(bool connected)> on_report = nullptr);

// At start: records a connection a killed shell left open. At an orderly end
// (quit, relaunch): closes the open one as stopped with the program. Failures
// are logged, never fatal.
void close_interrupted_connection_logged(ConnectionHistory& history);
void close_open_connection_at_exit(ConnectionHistory& history);

}  // namespace qualmor
