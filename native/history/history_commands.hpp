#pragma once

#include <chrono>
#include <functional>
#include <memory>

#include "core/dispatcher.hpp"
#include "core/serial_worker.hpp"
#include "history/connection_history.hpp"

namespace qualmor {

// While a connection is open the shell notes on disk this often that it still
// is, which bounds what a crash can lose of its duration; records the disk
// refused are tried again as often.
inline constexpr unsigned kStillOpenIntervalSeconds = 30;

// At an orderly end the last record is waited for this long at most: a disk
// that does not answer must not keep the program from ending.
inline constexpr std::chrono::milliseconds kExitWriteWait{2000};

// The connection history and the one thread its files are read and written
// on, so that a slow disk (or a pipe planted among the files) never holds up
// the main loop. Jobs run in the order they were handed in.
class HistoryKeeper {
 public:
  explicit HistoryKeeper(ConnectionHistory history);
  ~HistoryKeeper();
  HistoryKeeper(const HistoryKeeper&) = delete;
  HistoryKeeper& operator=(const HistoryKeeper&) = delete;

  // Runs `job` on the history's thread; `done` gets its result on the main
  // thread. Called on the main thread.
  void run(std::function<Result<Json>(ConnectionHistory&)> job, Reply done);
  // Runs `job` after all before it and waits for it, at most `limit`.
  bool run_and_wait(std::function<void(ConnectionHistory&)> job, std::chrono::milliseconds limit);

 private:
  class Ticks;

  ConnectionHistory history_;  // touched only on the worker's thread
  std::shared_ptr<Ticks> ticks_;
  // Declared last: it finishes its jobs and ends before the rest goes.
  SerialWorker worker_;
};

// The history as the pages see it: finished connections newest first, behind
// the open one (whose end, duration and reason are null).
Result<Json> connection_history_json(const ConnectionHistory& history);

// Registers `note_helper_connected` {sessionId, unattended},
// `note_helper_disconnected` {reason}, `note_end_session_outcome`
// {confirmed} (whether the daemon confirmed the stop "End session" asked
// for), `list_connection_history` and
// `clear_connection_history`. The keeper must outlive the dispatcher.
// `on_report` hears every arrival (with whether the session is unattended),
// end and End-session outcome a page reports, whether or not the history
// could be written.
enum class HelperNews {
  Arrived,
  Left,
  EndedByChoice,  // "End session", before the daemon answered the stop
  EndRefused,     // the daemon did not confirm that stop
};
void register_history_commands(
    Dispatcher& dispatcher, HistoryKeeper& keeper,
    std::function<void(HelperNews news, bool unattended)> on_report = nullptr);

// At start: records a connection a killed shell left open. At an orderly end
// (quit, relaunch): closes the open one as stopped with the program, waiting
// at most kExitWriteWait. Failures are logged, never fatal.
void close_interrupted_connection_logged(HistoryKeeper& keeper);
void close_open_connection_at_exit(HistoryKeeper& keeper);

}  // namespace qualmor
