/*
 * Serves JSON-RPC over WebSocket on loopback through libsoup callbacks, which receive the
 * RpcServer as their user data. A handshake passes the token check in on_request, then
 * on_websocket stores the connection, and each text frame goes to the handler, whose reply returns
 * to the sender before its broadcasts go to all open connections. The connection list is shared by
 * these callbacks, broadcast() and close_all(), and has no lock, so everything must run on the
 * main loop's thread. The handler has to be set before frames arrive, and url() is empty until
 * listen() succeeds.
 */
#include "ws_server.hpp"

#include <algorithm>

#include "rpc.hpp"
#include "secrets.hpp"
#include "standin_log.hpp"

namespace qualmor::standin {
namespace {

constexpr const char* kPath = "/rpc";

// A connection stays in the list while it is closing, until "closed" is handled. libsoup requires
// the open state for sending, so frames for such a connection are dropped here.
void send_if_open(SoupWebsocketConnection* connection, const std::string& frame) {
  if (soup_websocket_connection_get_state(connection) == SOUP_WEBSOCKET_STATE_OPEN) {
    soup_websocket_connection_send_text(connection, frame.c_str());
  }
}

}  // namespace

RpcServer::RpcServer(std::string token)
    : token_(std::move(token)),
      server_(SOUP_SERVER(
          g_object_new(SOUP_TYPE_SERVER, "server-header", "Qualmor.Host.Daemon", nullptr))) {
  // The plain handler runs first and refuses a handshake without the token;
  // only then does the WebSocket handler see the request.
  soup_server_add_handler(server_.get(), kPath, on_request, this, nullptr);
  soup_server_add_websocket_handler(server_.get(), kPath, nullptr, nullptr, on_websocket, this,
                                    nullptr);
}

RpcServer::~RpcServer() {
  for (auto* connection : connections_) {
    // The signal handlers hold a raw pointer to this server. They go before the reference is
    // released, so a connection that lives on elsewhere cannot call into a destroyed object.
    g_signal_handlers_disconnect_by_data(connection, this);
    g_object_unref(connection);
  }
  soup_server_disconnect(server_.get());
}

Status RpcServer::listen() {
  GError* error = nullptr;
  if (!soup_server_listen_local(server_.get(), 0, SOUP_SERVER_LISTEN_IPV4_ONLY, &error)) {
    std::string text = std::string("cannot listen on 127.0.0.1: ") + error->message;
    g_error_free(error);
    return Error{text};
  }
  GSList* uris = soup_server_get_uris(server_.get());
  // -1 stands for an empty list, and g_uri_get_port also gives -1 for a URI without a port, so one
  // check below covers both. The port must be read before the list and its URIs are freed.
  int port = uris != nullptr ? g_uri_get_port(static_cast<GUri*>(uris->data)) : -1;
  g_slist_free_full(uris, reinterpret_cast<GDestroyNotify>(g_uri_unref));
  if (port <= 0) return Error{"cannot tell which port the server listens on"};
  url_ = "ws://127.0.0.1:" + std::to_string(port) + kPath;
  return ok_status();
}

// Expects the token as a query parameter, as in /rpc?token=abc. A missing query, a query that
// cannot be parsed and a missing parameter all count as refusal.
bool RpcServer::authorised(SoupServerMessage* msg) const {
  const char* query = g_uri_get_query(soup_server_message_get_uri(msg));
  if (query == nullptr) return false;
  GHashTable* params = g_uri_parse_params(query, -1, "&", G_URI_PARAMS_NONE, nullptr);
  if (params == nullptr) return false;
  const char* presented = static_cast<const char*>(g_hash_table_lookup(params, "token"));
  // The presented text belongs to the table, so the comparison must finish before the table is
  // released.
  bool ok = presented != nullptr && tokens_equal(token_, presented);
  g_hash_table_unref(params);
  return ok;
}

void RpcServer::on_request(SoupServer*, SoupServerMessage* msg, const char*, GHashTable*,
                           gpointer self) {
  // Returning without a status lets the request go on to the WebSocket handler; setting 401 below
  // ends it here.
  if (static_cast<RpcServer*>(self)->authorised(msg)) return;
  standin_log("refused a connection without the right token");
  soup_server_message_set_status(msg, SOUP_STATUS_UNAUTHORIZED, nullptr);
}

void RpcServer::on_websocket(SoupServer*, SoupServerMessage*, const char*,
                             SoupWebsocketConnection* connection, gpointer self) {
  auto* server = static_cast<RpcServer*>(self);
  // This reference keeps the connection alive after the callback returns. It is released exactly
  // once, by forget() or by the destructor.
  server->connections_.push_back(SOUP_WEBSOCKET_CONNECTION(g_object_ref(connection)));
  g_signal_connect(connection, "message", G_CALLBACK(on_message), self);
  g_signal_connect(connection, "closed", G_CALLBACK(on_closed), self);
}

void RpcServer::on_message(SoupWebsocketConnection* connection, gint type, GBytes* message,
                           gpointer self) {
  auto* server = static_cast<RpcServer*>(self);
  if (type != SOUP_WEBSOCKET_DATA_TEXT) {
    send_if_open(connection, error_frame(nullptr, RpcError{kInvalidRequest,
                                                           "Invalid Request: send text frames"}));
    // The connection stays open, so the client can go on with text frames.
    return;
  }
  gsize size = 0;
  const char* data = static_cast<const char*>(g_bytes_get_data(message, &size));
  try {
    // The view points straight into the message's bytes, which need not end in a zero byte, hence
    // the explicit size. It is valid only during this callback, so the handler must copy whatever
    // it keeps. Calling an unset handler throws std::bad_function_call, which is caught below.
    Handled handled = server->handler_(std::string_view(data, size));
    if (handled.reply) send_if_open(connection, *handled.reply);
    // The sender is in the list too, so it receives the broadcasts after its own reply.
    for (const auto& frame : handled.broadcasts) server->broadcast(frame);
  } catch (const std::exception& e) {
    // This is a C callback: nothing may unwind through libsoup.
    standin_log(std::string("dropped a frame: ") + e.what());
  }
}

void RpcServer::on_closed(SoupWebsocketConnection* connection, gpointer self) {
  static_cast<RpcServer*>(self)->forget(connection);
}

// Undoes what on_websocket set up. The lookup guards the release: a connection no longer in the
// list returns early and is not unreferenced twice. The unref comes last because the pointer may
// be invalid after it.
void RpcServer::forget(SoupWebsocketConnection* connection) {
  auto it = std::find(connections_.begin(), connections_.end(), connection);
  if (it == connections_.end()) return;
  connections_.erase(it);
  g_signal_handlers_disconnect_by_data(connection, this);
  g_object_unref(connection);
}

void RpcServer::broadcast(const std::string& frame) {
  for (auto* connection : connections_) send_if_open(connection, frame);
}

void RpcServer::close_all() {
  // Closing emits "closed" (which edits the list) only later, from the loop;
  // a copy keeps this iteration safe either way.
  auto open = connections_;
  // The copy holds bare pointers without references of its own; the connections stay alive through
  // those held for connections_. Entries already closing are skipped, as libsoup allows close only
  // on an open connection.
  for (auto* connection : open) {
    if (soup_websocket_connection_get_state(connection) == SOUP_WEBSOCKET_STATE_OPEN) {
      soup_websocket_connection_close(connection, SOUP_WEBSOCKET_CLOSE_GOING_AWAY, nullptr);
    }
  }
}

}  // namespace qualmor::standin
