/*
 * Takes what the pages report about helper connections, carries the disk work to one worker thread
 * and brings each result back to the main thread. A command handler reads its arguments on the
 * main thread, and the time where it matters, then hands `run` a job; the job works on the shared
 * history, and its result returns together with whether the timer is still needed. Since only jobs
 * touch the history, no lock guards it, and queue order is the order in which reports take effect.
 * The timer sends its own jobs through the same queue.
 */
#include "history/history_commands.hpp"

#include <glib.h>

#include <exception>
#include <utility>

#include "core/host_errors.hpp"
#include "core/log.hpp"
#include "core/main_thread.hpp"

namespace qualmor {
namespace {

// A failure is logged here as well as returned, because the timer and the start and exit paths
// drop the result and the log is all they leave.
Result<Json> logged(Status status) {
  if (!status) {
    log_line("connection history: " + status.error());
    return Error{status.error(), host_error::kHistoryFailed};
  }
  return Json(nullptr);
}

void ignore(Result<Json>) {}

}  // namespace

// Wakes the history from the main loop, and only while a connection is open
// or a record waits for the disk, so an idle program never wakes for it.
class HistoryKeeper::Ticks {
 public:
  explicit Ticks(HistoryKeeper& keeper) : keeper_(keeper) {}
  ~Ticks() { stop(); }
  Ticks(const Ticks&) = delete;
  Ticks& operator=(const Ticks&) = delete;

  // Called with each result `run` brings back, so it must bear repeats: a second true leaves the
  // running source and its interval alone, where another g_timeout_add_seconds would lose the
  // first id.
  void follow(bool needed) {
    if (needed && !source_) {
      source_ = g_timeout_add_seconds(kStillOpenIntervalSeconds, &Ticks::tick, this);
    } else if (!needed) {
      stop();
    }
  }

 private:
  static gboolean tick(gpointer data) {
    auto& keeper = static_cast<Ticks*>(data)->keeper_;
    const Moment now = now_moment();
    keeper.run([now](ConnectionHistory& history) { return logged(note_still_open(history, now)); },
               ignore);
    return G_SOURCE_CONTINUE;
  }
  void stop() {
    if (source_) g_source_remove(source_);
    // Zero marks no source, so a later `follow(true)` starts one and the destructor does not
    // remove the same id twice.
    source_ = 0;
  }

  HistoryKeeper& keeper_;
  guint source_ = 0;
};

HistoryKeeper::HistoryKeeper(ConnectionHistory history)
    : history_(std::move(history)), ticks_(std::make_shared<Ticks>(*this)) {}

HistoryKeeper::~HistoryKeeper() = default;

void HistoryKeeper::run(std::function<Result<Json>(ConnectionHistory&)> job, Reply done) {
  // The timer goes along as a weak pointer, so a job still queued does not keep it alive; it
  // refers back to this keeper.
  worker_.post([this, job = std::move(job), done = std::move(done),
                ticks = std::weak_ptr<Ticks>(ticks_)] {
    Result<Json> result = Error{""};
    // An exception becomes an ordinary error result, so the page that asked still gets its reply.
    try {
      result = job(history_);
    } catch (const std::exception& e) {
      result =
          Error{std::string("connection history failed: ") + e.what(), host_error::kHistoryFailed};
    }
    // Asked on the worker, where the history may be read; only the bool crosses to the main
    // thread.
    const bool ticking = needs_ticks(history_);
    post_to_main_leased(ticks, [ticking, done, result = std::move(result)](Ticks& main) {
      main.follow(ticking);
      done(result);
    });
  });
}

bool HistoryKeeper::run_and_wait(std::function<void(ConnectionHistory&)> job,
                                 std::chrono::milliseconds limit) {
  return worker_.run_and_wait([this, job = std::move(job)] { job(history_); }, limit);
}

Result<Json> connection_history_json(const ConnectionHistory& history) {
  auto records = list_connections(history);
  if (!records) return Error{records.error(), host_error::kHistoryFailed};
  // Made an array explicitly, so an empty history goes out as [] and not null.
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

void register_history_commands(Dispatcher& dispatcher, HistoryKeeper& keeper,
                               std::function<void(HelperNews news, bool unattended)> on_report) {
  // The three note handlers keep copies of this and call it before queueing their job, so the
  // listener hears of a change without waiting for the disk.
  auto report = [on_report = std::move(on_report)](HelperNews news, bool unattended = false) {
    if (on_report) on_report(news, unattended);
  };
  // Times are taken when the page reports, not when the disk gets to it.
  dispatcher.add_deferred("note_helper_connected",
                          {{"sessionId", ArgType::String}, {"unattended", ArgType::Boolean}},
                          [&keeper, report](const Json& args, const Caller&, Reply reply) {
                            const bool unattended = args.at("unattended").get<bool>();
                            report(HelperNews::Arrived, unattended);
                            keeper.run(
                                [session = args.at("sessionId").get<std::string>(), unattended,
                                 now = now_moment()](ConnectionHistory& history) {
                                  return logged(note_connected(history, session, unattended, now));
                                },
                                std::move(reply));
                          });
  dispatcher.add_deferred(
      "note_helper_disconnected", {{"reason", ArgType::String}},
      [&keeper, report](const Json& args, const Caller&, Reply reply) {
        const auto name = args.at("reason").get<std::string>();
        const auto reason = parse_end_reason(name);
        // An unknown name is refused before the report, so neither the listener nor the history
        // sees it.
        if (!reason)
          return reply(Error{"unknown end reason: " + name, host_error::kInvalidArgument});
        report(*reason == EndReason::EndSession ? HelperNews::EndedByChoice : HelperNews::Left);
        keeper.run(
            [reason = *reason, now = now_moment()](ConnectionHistory& history) {
              return logged(note_ended(history, reason, now));
            },
            std::move(reply));
      });
  dispatcher.add_deferred("note_end_session_outcome", {{"confirmed", ArgType::Boolean}},
                          [&keeper, report](const Json& args, const Caller&, Reply reply) {
                            const bool confirmed = args.at("confirmed").get<bool>();
                            // A confirmed stop brings no news here: the end by choice was already
                            // reported as EndedByChoice by the handler above.
                            if (!confirmed) report(HelperNews::EndRefused);
                            keeper.run(
                                [confirmed](ConnectionHistory& history) {
                                  return logged(note_end_session_outcome(history, confirmed));
                                },
                                std::move(reply));
                          });
  dispatcher.add_deferred("list_connection_history", {},
                          [&keeper](const Json&, const Caller&, Reply reply) {
                            // Queued behind the notes handed in before it, so the list reflects
                            // them.
                            keeper.run(connection_history_json, std::move(reply));
                          });
  dispatcher.add_deferred(
      "clear_connection_history", {}, [&keeper](const Json&, const Caller&, Reply reply) {
        keeper.run([](ConnectionHistory& history) { return logged(clear_history(history)); },
                   std::move(reply));
      });
}

void close_interrupted_connection_logged(HistoryKeeper& keeper) {
  keeper.run(
      [](ConnectionHistory& history) { return logged(close_interrupted_connection(history)); },
      ignore);
}

void close_open_connection_at_exit(HistoryKeeper& keeper) {
  // Taken before the wait, so time spent behind earlier jobs does not count as connection time.
  const Moment now = now_moment();
  const bool written = keeper.run_and_wait(
      [now](ConnectionHistory& history) {
        (void)logged(note_ended(history, EndReason::ProgramStopped, now));
      },
      kExitWriteWait);
  // This speaks of the time limit only; a write that fails within it is logged by the job.
  if (!written) log_line("connection history: the last record was not written in time");
}

}  // namespace qualmor
