#include "daemon/heartbeat.hpp"

#include <libsoup/soup.h>
#include <pthread.h>

#include <nlohmann/json.hpp>

#include <string>
#include <thread>
#include <utility>

#include "core/gobject_ptr.hpp"
#include "core/log.hpp"

namespace qualmor {
namespace {

gboolean quit_loop(gpointer loop) {
  g_main_loop_quit(static_cast<GMainLoop*>(loop));
  return G_SOURCE_REMOVE;
}

}  // namespace

bool HeartbeatBeat::due(Clock::time_point now) const {
  if (waiting_since_) return false;
  return !last_answer_ || now - *last_answer_ >= timing_.interval;
}

void HeartbeatBeat::sent(Clock::time_point now) {
  if (!waiting_since_) waiting_since_ = now;
}

bool HeartbeatBeat::answered(Clock::time_point now) {
  waiting_since_.reset();
  last_answer_ = now;
  return std::exchange(told_at_, std::nullopt).has_value();
}

bool HeartbeatBeat::missed(Clock::time_point now) {
  const auto due = deadline();
  if (!due || now < *due) return false;
  told_at_ = now;
  return true;
}

std::optional<HeartbeatBeat::Clock::time_point> HeartbeatBeat::deadline() const {
  if (!waiting_since_) return std::nullopt;
  return told_at_ ? *told_at_ + timing_.interval : *waiting_since_ + timing_.deadline;
}

// Everything below runs on the heartbeat's thread, in its own main context,
// except construction and `quit`.
struct Heartbeat::Loop {
  Loop(HeartbeatTiming timing, std::function<std::optional<EndpointDescriptor>()> endpoint,
       HeartbeatVerdict verdict)
      : timing(timing),
        endpoint(std::move(endpoint)),
        verdict(std::move(verdict)),
        context(g_main_context_new()),
        loop(g_main_loop_new(context, FALSE)),
        beat(timing) {}
  ~Loop() {
    g_main_loop_unref(loop);
    g_main_context_unref(context);
  }

  HeartbeatTiming timing;
  std::function<std::optional<EndpointDescriptor>()> endpoint;
  HeartbeatVerdict verdict;
  GMainContext* context;
  GMainLoop* loop;
  std::thread thread;

  GObjectPtr<SoupSession> session;
  GObjectPtr<SoupWebsocketConnection> connection;
  GObjectPtr<GCancellable> connecting;
  std::optional<EndpointDescriptor> watched;
  HeartbeatBeat beat;
  GSource* deadline_source = nullptr;
  std::int64_t next_id = 1;

  void run() {
    pthread_setname_np(pthread_self(), "heartbeat");
    g_main_context_push_thread_default(context);
    session.reset(soup_session_new());
    GSource* ticker = g_timeout_source_new(static_cast<guint>(timing.interval.count()));
    g_source_set_callback(ticker, on_tick, this, nullptr);
    g_source_attach(ticker, context);
    tick();
    g_main_loop_run(loop);
    g_source_destroy(ticker);
    g_source_unref(ticker);
    drop();
    session.reset();
    // A cancelled opening still reports back; nothing is left pending.
    while (g_main_context_iteration(context, FALSE)) {
    }
    g_main_context_pop_thread_default(context);
  }

  static gboolean on_tick(gpointer self) {
    static_cast<Loop*>(self)->tick();
    return G_SOURCE_CONTINUE;
  }

  // Follows the daemon the shell currently hands out, and asks it again
  // once its last answer is `interval` old.
  void tick() {
    const auto current = endpoint();
    if (current != watched) {
      drop();
      watched = current;
      beat = HeartbeatBeat(timing);
    }
    if (!watched) return;
    const auto now = HeartbeatBeat::Clock::now();
    if (!connection && !connecting) {
      // Opening the connection is the beat: the ping follows once it opens.
      beat.sent(now);
      arm_deadline();
      connect();
    } else if (connection && beat.due(now)) {
      beat.sent(now);
      arm_deadline();
      ping();
    }
  }

  void connect() {
    const std::string address = daemon_socket_address(watched->Url, watched->Token);
    GObjectPtr<SoupMessage> request(soup_message_new("GET", address.c_str()));
    if (!request) return;  // No address to reach: the deadline tells.
    connecting.reset(g_cancellable_new());
    soup_session_websocket_connect_async(session.get(), request.get(), nullptr, nullptr,
                                         G_PRIORITY_DEFAULT, connecting.get(), on_connected, this);
  }

  static void on_connected(GObject* source, GAsyncResult* result, gpointer data) {
    GError* error = nullptr;
    SoupWebsocketConnection* opened =
        soup_session_websocket_connect_finish(SOUP_SESSION(source), result, &error);
    if (error != nullptr) {
      const bool cancelled = g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED);
      g_error_free(error);
      // A cancelled attempt belongs to a daemon no longer watched, and
      // `data` may be gone with it only once the loop has ended.
      if (cancelled) return;
    }
    auto* self = static_cast<Loop*>(data);
    self->connecting.reset();
    // A failed opening leaves the beat waiting: the next tick tries again,
    // and the deadline tells if none succeeds in time.
    if (opened == nullptr) return;
    self->connection.reset(opened);
    soup_websocket_connection_set_max_incoming_payload_size(opened, kDaemonMessageMaxBytes);
    g_signal_connect(opened, "message", G_CALLBACK(on_message), self);
    g_signal_connect(opened, "error", G_CALLBACK(on_error), self);
    g_signal_connect(opened, "closed", G_CALLBACK(on_closed), self);
    self->ping();
  }

  void ping() {
    const nlohmann::json request = {{"jsonrpc", "2.0"}, {"id", next_id++}, {"method", "ping"}};
    soup_websocket_connection_send_text(connection.get(), request.dump().c_str());
  }

  static void on_message(SoupWebsocketConnection*, gint type, GBytes* message, gpointer data) {
    if (type != SOUP_WEBSOCKET_DATA_TEXT) return;
    auto* self = static_cast<Loop*>(data);
    gsize size = 0;
    const auto* text = static_cast<const char*>(g_bytes_get_data(message, &size));
    // The daemon sends its notifications on every connection; only an answer
    // (an object with an id) is a beat answered.
    const auto frame = nlohmann::json::parse(std::string_view(text, size), nullptr, false);
    if (!frame.is_object() || !frame.contains("id")) return;
    if (self->beat.answered(HeartbeatBeat::Clock::now())) {
      log_line("daemon pid " + std::to_string(self->watched->ProcessId) + " answers again");
      self->verdict(self->watched->ProcessId, true);
    }
  }

  static void on_error(SoupWebsocketConnection*, GError* error, gpointer) {
    // libsoup closes the connection itself after a message past the limit.
    if (g_error_matches(error, SOUP_WEBSOCKET_ERROR, SOUP_WEBSOCKET_CLOSE_TOO_BIG)) {
      log_line(daemon_message_too_large());
    }
  }

  // Opened again at the next tick; a beat still waiting keeps its deadline.
  static void on_closed(SoupWebsocketConnection* closed, gpointer data) {
    auto* self = static_cast<Loop*>(data);
    g_signal_handlers_disconnect_by_data(closed, self);
    self->connection.reset();
  }

  void arm_deadline() {
    const auto due = beat.deadline();
    if (deadline_source != nullptr || !due) return;
    const auto wait = std::chrono::ceil<std::chrono::milliseconds>(
        std::max(*due - HeartbeatBeat::Clock::now(), HeartbeatBeat::Clock::duration::zero()));
    deadline_source = g_timeout_source_new(static_cast<guint>(wait.count()));
    // Below the sockets' priority: an answer that is already there is read
    // before the deadline is judged.
    g_source_set_priority(deadline_source, G_PRIORITY_LOW);
    g_source_set_callback(deadline_source, on_deadline, this, nullptr);
    g_source_attach(deadline_source, context);
  }

  void disarm_deadline() {
    if (deadline_source == nullptr) return;
    g_source_destroy(deadline_source);
    g_source_unref(deadline_source);
    deadline_source = nullptr;
  }

  static gboolean on_deadline(gpointer data) {
    auto* self = static_cast<Loop*>(data);
    g_source_unref(self->deadline_source);
    self->deadline_source = nullptr;
    const bool first = self->beat.responding();
    if (self->watched && self->beat.missed(HeartbeatBeat::Clock::now())) {
      if (first) {
        log_line("daemon pid " + std::to_string(self->watched->ProcessId) +
                 " not responding (no answer within " +
                 std::to_string(self->timing.deadline.count()) + " ms)");
      }
      self->verdict(self->watched->ProcessId, false);
    }
    // The next deadline: of a beat asked since an answer, or the verdict's
    // repetition while the daemon stays silent.
    self->arm_deadline();
    return G_SOURCE_REMOVE;
  }

  // Lets the watched daemon go: its connection, an opening under way, and
  // the deadline.
  void drop() {
    disarm_deadline();
    if (connecting) {
      g_cancellable_cancel(connecting.get());
      connecting.reset();
    }
    if (connection) {
      g_signal_handlers_disconnect_by_data(connection.get(), this);
      if (soup_websocket_connection_get_state(connection.get()) == SOUP_WEBSOCKET_STATE_OPEN) {
        soup_websocket_connection_close(connection.get(), SOUP_WEBSOCKET_CLOSE_NORMAL, nullptr);
      }
      connection.reset();
    }
  }
};

Heartbeat::Heartbeat(HeartbeatTiming timing,
                     std::function<std::optional<EndpointDescriptor>()> endpoint,
                     HeartbeatVerdict verdict)
    : loop_(std::make_unique<Loop>(timing, std::move(endpoint), std::move(verdict))) {
  loop_->thread = std::thread([loop = loop_.get()] { loop->run(); });
}

Heartbeat::~Heartbeat() {
  // Through the loop's own context: a quit before the loop has started
  // running would be lost.
  GSource* quit = g_idle_source_new();
  g_source_set_callback(quit, quit_loop, loop_->loop, nullptr);
  g_source_attach(quit, loop_->context);
  g_source_unref(quit);
  loop_->thread.join();
}

std::string daemon_message_too_large() {
  return "closing a connection to the daemon: it sent a message larger than " +
         std::to_string(kDaemonMessageMaxBytes) + " bytes";
}

}  // namespace qualmor
