#include "history/history_commands.hpp"

#include <glib.h>

#include "platform/log.hpp"

namespace qualmor {
namespace {

Result<Json> logged(Status status) {
  if (!status) {
    log_line("connection history: " + status.error());
    return Error{status.error()};
  }
  return Json(nullptr);
}

// Rewrites the open connection's "still open at" mark on the main loop, and
// only while a connection is open, so an idle program never wakes for it.
class StillOpenTimer {
 public:
  explicit StillOpenTimer(ConnectionHistory& history) : history_(history) {}
  ~StillOpenTimer() { stop(); }
  StillOpenTimer(const StillOpenTimer&) = delete;
  StillOpenTimer& operator=(const StillOpenTimer&) = delete;

  void follow() {
    if (history_.open && !source_) {
      source_ = g_timeout_add_seconds(kStillOpenIntervalSeconds, &StillOpenTimer::tick, this);
    } else if (!history_.open) {
      stop();
    }
  }

 private:
  static gboolean tick(gpointer data) {
    auto* self = static_cast<StillOpenTimer*>(data);
    (void)logged(note_still_open(self->history_, now_ms()));
    if (self->history_.open) return G_SOURCE_CONTINUE;
    self->source_ = 0;
    return G_SOURCE_REMOVE;
  }
  void stop() {
    if (source_) g_source_remove(source_);
    source_ = 0;
  }

  ConnectionHistory& history_;
  guint source_ = 0;
};

}  // namespace

Result<Json> connection_history_json(const ConnectionHistory& history) {
  auto records = list_connections(history);
  if (!records) return Error{records.error()};
  Json list = Json::array();
  if (const auto& open = history.open) {
    list.push_back(Json{{"startedAt", open->started_at},
                        {"endedAt", nullptr},
                        {"durationMs", nullptr},
                        {"sessionId", open->session_id},
                        {"unattended", open->unattended},
                        {"endReason", nullptr}});
  }
  for (const ConnectionRecord& record : records.value()) list.push_back(to_json(record));
  return list;
}

void register_history_commands(Dispatcher& dispatcher, ConnectionHistory& history,
                               std::function<void(bool connected)> on_report) {
  auto timer = std::make_shared<StillOpenTimer>(history);
  auto report = [on_report = std::move(on_report)](bool connected) {
    if (on_report) on_report(connected);
  };
  dispatcher.add_main(
      "note_helper_connected", {{"sessionId", ArgType::String}, {"unattended", ArgType::Boolean}},
      [&history, timer, report](const Json& args, const Caller&) {
        report(true);
        auto noted = logged(note_connected(history, args.at("sessionId").get<std::string>(),
                                           args.at("unattended").get<bool>(), now_ms()));
        timer->follow();
        return noted;
      });
  dispatcher.add_main("note_helper_disconnected", {{"reason", ArgType::String}},
                      [&history, timer, report](const Json& args, const Caller&) -> Result<Json> {
                        const auto name = args.at("reason").get<std::string>();
                        auto reason = parse_end_reason(name);
                        if (!reason) return Error{"unknown end reason: " + name};
                        report(false);
                        auto noted = logged(note_ended(history, *reason, now_ms()));
                        timer->follow();
                        return noted;
                      });
  dispatcher.add_main("list_connection_history", {}, [&history](const Json&, const Caller&) {
    return connection_history_json(history);
  });
  dispatcher.add_main("clear_connection_history", {}, [&history](const Json&, const Caller&) {
    return logged(clear_history(history));
  });
}

void close_interrupted_connection_logged(ConnectionHistory& history) {
  (void)logged(close_interrupted_connection(history));
}

void close_open_connection_at_exit(ConnectionHistory& history) {
  (void)logged(note_ended(history, EndReason::ProgramStopped, now_ms()));
}

}  // namespace qualmor
