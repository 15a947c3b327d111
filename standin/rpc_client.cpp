/*
 * Turns libsoup's callback-driven WebSocket into blocking calls. While connect, call and
 * take_notification wait, spin_until runs the default main context, so the signal handlers run
 * inside those waits on the caller's thread. on_message sorts incoming frames into two queues, one
 * for frames with an id and one for notifications; the waiting methods search these queues and
 * remove what they hand out. A frame is received only while the main context runs.
 */
#include "rpc_client.hpp"

#include <algorithm>

#include "endpoint/endpoint.hpp"

namespace qualmor::standin {
namespace {

struct ConnectAttempt {
  bool done = false;
  SoupWebsocketConnection* connection = nullptr;
  std::string error;
};

void connected(GObject* session, GAsyncResult* result, gpointer data) {
  auto* attempt = static_cast<ConnectAttempt*>(data);
  GError* error = nullptr;
  // The connection stays null when finishing sets an error, and connect tests for exactly that.
  attempt->connection =
      soup_session_websocket_connect_finish(SOUP_SESSION(session), result, &error);
  if (error != nullptr) {
    attempt->error = error->message;
    g_error_free(error);
  }
  attempt->done = true;
}

gboolean wake(gpointer flag) {
  *static_cast<bool*>(flag) = true;
  return G_SOURCE_REMOVE;
}

gboolean tick(gpointer) {
  return G_SOURCE_CONTINUE;
}

}  // namespace

bool spin_until(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
  bool expired = false;
  // The timer writes through a pointer to the local `expired`, so it must be gone before this
  // function returns.
  guint timer = g_timeout_add(static_cast<guint>(timeout.count()), wake, &expired);
  // Conditions may depend on things outside the loop (a file appearing), so
  // the loop wakes up now and then to look again.
  guint ticker = g_timeout_add(20, tick, nullptr);
  while (!done() && !expired) g_main_context_iteration(nullptr, TRUE);
  g_source_remove(ticker);
  // An expired timer has already removed itself, because wake returns G_SOURCE_REMOVE; its id must
  // not be removed a second time.
  if (!expired) g_source_remove(timer);
  // Asked once more, so a condition that came true in the same turn as the timeout still counts as
  // met.
  return done();
}

Result<std::unique_ptr<RpcClient>> RpcClient::connect(const std::string& url,
                                                      const std::string& token,
                                                      std::chrono::milliseconds timeout) {
  const std::string address = daemon_socket_address(url, token);
  GObjectPtr<SoupSession> session(soup_session_new());
  GObjectPtr<SoupMessage> msg(soup_message_new("GET", address.c_str()));
  if (!msg) return Error{"not a valid address: " + url};
  // The attempt outlives a timed-out wait: the callback may still run later.
  auto* attempt = new ConnectAttempt;
  GObjectPtr<GCancellable> cancel(g_cancellable_new());
  soup_session_websocket_connect_async(session.get(), msg.get(), nullptr, nullptr,
                                       G_PRIORITY_DEFAULT, cancel.get(), connected, attempt);
  if (!spin_until([&] { return attempt->done; }, timeout)) {
    // Cancelling makes the callback run with an error; the second wait gives it time to do so,
    // after which the attempt can be freed here.
    g_cancellable_cancel(cancel.get());
    spin_until([&] { return attempt->done; }, std::chrono::seconds(5));
  }
  // Ownership is taken only once the callback has run. Until then the callback still needs the
  // record, so it stays allocated.
  std::unique_ptr<ConnectAttempt> finished(attempt->done ? attempt : nullptr);
  if (!finished) return Error{"connection timed out"};
  if (finished->connection == nullptr) {
    // A refused handshake leaves its status on the message, so 401 gives "HTTP 401". Status 0
    // means no HTTP answer was received, and the library's own error text is used.
    guint status = soup_message_get_status(msg.get());
    return Error{status != 0 ? "HTTP " + std::to_string(status) : finished->error};
  }
  return std::unique_ptr<RpcClient>(new RpcClient(finished->connection));
}

RpcClient::RpcClient(SoupWebsocketConnection* connection) : connection_(connection) {
  g_signal_connect(connection, "message", G_CALLBACK(on_message), this);
  g_signal_connect(connection, "closed", G_CALLBACK(on_closed), this);
}

RpcClient::~RpcClient() {
  // The handlers go first: closing can emit "closed", which would otherwise reach an object that
  // is being destroyed.
  g_signal_handlers_disconnect_by_data(connection_.get(), this);
  if (soup_websocket_connection_get_state(connection_.get()) == SOUP_WEBSOCKET_STATE_OPEN) {
    soup_websocket_connection_close(connection_.get(), SOUP_WEBSOCKET_CLOSE_NORMAL, nullptr);
  }
}

void RpcClient::on_message(SoupWebsocketConnection*, gint type, GBytes* message, gpointer self) {
  if (type != SOUP_WEBSOCKET_DATA_TEXT) return;
  auto* client = static_cast<RpcClient*>(self);
  gsize size = 0;
  const char* data = static_cast<const char*>(g_bytes_get_data(message, &size));
  // Bad JSON gives a discarded value instead of an exception, which must not pass through the C
  // callback. The object test below then drops it.
  json frame = json::parse(std::string_view(data, size), nullptr, /*allow_exceptions=*/false);
  if (!frame.is_object()) return;
  // The queues rely on this test: the searches read "id" or "method" from stored frames without
  // checking that the member exists.
  if (frame.contains("id")) {
    client->responses_.push_back(std::move(frame));
  } else if (frame.contains("method")) {
    client->notifications_.push_back(std::move(frame));
  }
}

void RpcClient::on_closed(SoupWebsocketConnection*, gpointer self) {
  static_cast<RpcClient*>(self)->closed_ = true;
}

Result<json> RpcClient::call(const std::string& method, const json& params,
                             std::chrono::milliseconds timeout) {
  if (closed_) return Error{"connection closed"};
  int64_t id = next_id_++;
  json request = {{"jsonrpc", "2.0"}, {"id", id}, {"method", method}};
  if (!params.is_null()) request["params"] = params;
  soup_websocket_connection_send_text(connection_.get(), request.dump().c_str());
  // Ids rise by one per call, so an answer that arrives after its call timed out stays queued and
  // is not mistaken for a later one.
  auto matches = [id](const json& r) { return r["id"] == id; };
  bool answered = spin_until(
      [&] { return closed_ || std::any_of(responses_.begin(), responses_.end(), matches); },
      timeout);
  // Searched even after a close, so an answer that came in just before it is still returned. With
  // no match, `answered` is true only if the close ended the wait.
  auto it = std::find_if(responses_.begin(), responses_.end(), matches);
  if (it == responses_.end()) return Error{answered ? "connection closed" : "no answer in time"};
  json response = std::move(*it);
  responses_.erase(it);
  return response;
}

Result<json> RpcClient::take_notification(const std::string& method,
                                          std::chrono::milliseconds timeout) {
  auto matches = [&](const json& n) { return n["method"] == method; };
  // A notification that came in during an earlier wait is already queued and is found without
  // waiting.
  spin_until([&] { return std::any_of(notifications_.begin(), notifications_.end(), matches); },
             timeout);
  auto it = std::find_if(notifications_.begin(), notifications_.end(), matches);
  if (it == notifications_.end()) return Error{"no " + method + " notification arrived"};
  json notification = std::move(*it);
  notifications_.erase(it);
  return notification;
}

}  // namespace qualmor::standin
