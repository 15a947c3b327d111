/*
 * Runs scripts in window pages on request from a local socket and answers each request with one
 * line. Every accepted connection goes round a loop of read_next, on_line and handle_line, and
 * on_script_done closes the loop when a script was started. No thread or list tracks the
 * connections: the callback that is pending holds a shared pointer to its Connection, and when a
 * read yields no line the last reference goes and the connection with it.
 */
#include "shell/test_control.hpp"

#include <gio/gio.h>
#include <gio/gunixsocketaddress.h>
#include <glib/gstdio.h>
#include <sys/stat.h>

#include <cstdlib>
#include <memory>

#include "core/gobject_ptr.hpp"
#include "core/json.hpp"
#include "core/log.hpp"

namespace qualmor {
namespace {

struct Connection {
  GObjectPtr<GSocketConnection> socket;
  GObjectPtr<GDataInputStream> input;
  ViewLookup lookup;
};

void read_next(std::shared_ptr<Connection> conn);

void write_line(const std::shared_ptr<Connection>& conn, const Json& message) {
  // Indent -1 keeps the JSON on one line and line breaks inside strings are escaped, so the added
  // newline is the only one and ends the answer. The replace handler puts a substitute for invalid
  // UTF-8 where the default would throw.
  const std::string line = message.dump(-1, ' ', false, Json::error_handler_t::replace) + "\n";
  GOutputStream* out = g_io_stream_get_output_stream(G_IO_STREAM(conn->socket.get()));
  g_output_stream_write_all(out, line.data(), line.size(), nullptr, nullptr, nullptr);
}

// Keeps the connection alive while a script runs; on_script_done takes ownership and frees it on
// every path.
struct Pending {
  std::shared_ptr<Connection> conn;
};

void on_script_done(GObject* source, GAsyncResult* result, gpointer data) {
  std::unique_ptr<Pending> pending(static_cast<Pending*>(data));
  GError* error = nullptr;
  JSCValue* value = webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(source),
                                                                          result, &error);
  if (!value) {
    write_line(pending->conn, Json{{"error", error ? error->message : "script failed"}});
    g_clear_error(&error);
  } else {
    // A script that returns nothing is answered with {"ok": null}.
    Json ok = nullptr;
    if (!jsc_value_is_undefined(value) && !jsc_value_is_null(value)) {
      GCharPtr text(jsc_value_to_json(value, 0));
      // Parsed back so that the value nests as JSON: a script returning 2 gives {"ok":2}, not
      // {"ok":"2"}.
      ok = text ? Json::parse(text.get(), nullptr, false) : Json(nullptr);
    }
    write_line(pending->conn, Json{{"ok", ok}});
    g_object_unref(value);
  }
  // The next request is read only once this one is answered, so a connection runs one script at a
  // time and its answers keep the order of its requests.
  read_next(pending->conn);
}

void handle_line(const std::shared_ptr<Connection>& conn, const char* line) {
  // With exceptions off, malformed text gives a discarded value that is no object, so it gets the
  // same error answer as a wrong shape and the connection stays open.
  const Json request = Json::parse(line, nullptr, false);
  if (!request.is_object() || !request.contains("window") || !request["window"].is_string() ||
      !request.contains("script") || !request["script"].is_string()) {
    write_line(conn, Json{{"error", "expected {\"window\": LABEL, \"script\": TEXT}"}});
    read_next(conn);
    return;
  }
  const std::string label = request["window"];
  WebKitWebView* view = conn->lookup(label);
  if (!view) {
    write_line(conn, Json{{"error", "window '" + label + "' not found"}});
    read_next(conn);
    return;
  }
  // A failure reaches a page as a String object carrying its code, which the
  // result's way out of the page would turn into an object of characters:
  // the test gets its text, as the page reads it.
  const std::string script =
      "const unwrap = (v) => v instanceof String ? String(v) : Array.isArray(v) ? v.map(unwrap)"
      " : v !== null && typeof v === 'object' && Object.getPrototypeOf(v) === Object.prototype"
      " ? Object.fromEntries(Object.entries(v).map(([k, x]) => [k, unwrap(x)])) : v;\n"
      "return unwrap(await (async () => {\n" +
      request["script"].get<std::string>() + "\n})());";
  // In the script built above, the line break after the request's text keeps a trailing // comment
  // in it from swallowing the closing brackets.
  webkit_web_view_call_async_javascript_function(view, script.c_str(), -1, nullptr, nullptr,
                                                 nullptr, nullptr, on_script_done,
                                                 new Pending{conn});
}

void on_line(GObject*, GAsyncResult* result, gpointer data) {
  std::unique_ptr<std::shared_ptr<Connection>> holder(
      static_cast<std::shared_ptr<Connection>*>(data));
  auto conn = *holder;
  GCharPtr line(
      g_data_input_stream_read_line_finish_utf8(conn->input.get(), result, nullptr, nullptr));
  if (!line) return;  // Closed or unreadable: drop the connection.
  handle_line(conn, line.get());
}

void read_next(std::shared_ptr<Connection> conn) {
  // The read owns this heap copy of the pointer and on_line deletes it. A stream takes one pending
  // read at a time, so call this only after the previous one has finished.
  g_data_input_stream_read_line_async(conn->input.get(), G_PRIORITY_DEFAULT, nullptr, on_line,
                                      new std::shared_ptr<Connection>(conn));
}

gboolean on_incoming(GSocketService*, GSocketConnection* socket, GObject*, gpointer data) {
  auto conn = std::make_shared<Connection>();
  // The service drops its own reference once the handler returns, so the connection takes one.
  conn->socket.reset(G_SOCKET_CONNECTION(g_object_ref(socket)));
  conn->input.reset(g_data_input_stream_new(g_io_stream_get_input_stream(G_IO_STREAM(socket))));
  conn->lookup = *static_cast<ViewLookup*>(data);
  read_next(conn);
  return TRUE;
}

}  // namespace

void start_test_control(ViewLookup lookup) {
  const char* path = std::getenv("QUALMOR_TEST_SOCKET");
  if (!path || !*path) return;
  // A socket file left by an earlier run would make the bind fail.
  g_unlink(path);
  GSocketService* service = g_socket_service_new();
  GObjectPtr<GSocketAddress> address(g_unix_socket_address_new(path));
  GError* error = nullptr;
  const mode_t old_mask = umask(0177);  // the socket is born 0600
  const bool bound =
      g_socket_listener_add_address(G_SOCKET_LISTENER(service), address.get(), G_SOCKET_TYPE_STREAM,
                                    G_SOCKET_PROTOCOL_DEFAULT, nullptr, nullptr, &error);
  // The umask belongs to the whole process, so it is put back at once, whether or not the bind
  // worked.
  umask(old_mask);
  if (!bound) {
    log_line(std::string("test control socket failed: ") + error->message);
    g_clear_error(&error);
    g_object_unref(service);
    return;
  }
  // Connected before the service starts, so that no connection arrives without a handler. The
  // closure owns the lookup and deletes it.
  g_signal_connect_data(
      service, "incoming", G_CALLBACK(on_incoming), new ViewLookup(std::move(lookup)),
      [](gpointer p, GClosure*) { delete static_cast<ViewLookup*>(p); }, G_CONNECT_DEFAULT);
  g_socket_service_start(service);
}

}  // namespace qualmor
