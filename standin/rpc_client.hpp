#pragma once

#include <libsoup/soup.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/gobject_ptr.hpp"
#include "core/result.hpp"
#include "rpc.hpp"

namespace qualmor::standin {

// Runs the default GLib main context until `done` holds or `timeout` passes;
// tells which of the two happened.
bool spin_until(const std::function<bool()>& done, std::chrono::milliseconds timeout);

// A small blocking JSON-RPC client over the daemon's WebSocket, for the
// control command and the tests. It keeps every notification it receives.
class RpcClient {
 public:
  // Opens `url` with `token` in the query. The error names the HTTP status
  // when the server refused the handshake ("HTTP 401").
  static Result<std::unique_ptr<RpcClient>> connect(const std::string& url,
                                                    const std::string& token,
                                                    std::chrono::milliseconds timeout);
  ~RpcClient();
  RpcClient(const RpcClient&) = delete;
  RpcClient& operator=(const RpcClient&) = delete;

  // Sends one request and waits for its response object (with `result` or
  // `error`). `params` null sends no params member.
  Result<json> call(const std::string& method, const json& params = nullptr,
                    std::chrono::milliseconds timeout = std::chrono::seconds(30));

  // Waits until a notification of `method` has arrived and hands out the
  // first one not yet taken.
  Result<json> take_notification(const std::string& method,
                                 std::chrono::milliseconds timeout = std::chrono::seconds(30));
  bool closed() const { return closed_; }

 private:
  explicit RpcClient(SoupWebsocketConnection* connection);
  static void on_message(SoupWebsocketConnection*, gint type, GBytes* message, gpointer self);
  static void on_closed(SoupWebsocketConnection*, gpointer self);

  GObjectPtr<SoupWebsocketConnection> connection_;
  int64_t next_id_ = 1;
  std::vector<json> responses_;
  std::vector<json> notifications_;
  bool closed_ = false;
};

}  // namespace qualmor::standin
