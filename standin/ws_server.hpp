#pragma once

#include <libsoup/soup.h>

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "core/gobject_ptr.hpp"
#include "core/result.hpp"
#include "service.hpp"

namespace qualmor::standin {

// The daemon's WebSocket endpoint: loopback only, one token per start, JSON-RPC
// text frames in and out. Runs on the GLib main loop.
class RpcServer {
 public:
  using FrameHandler = std::function<Handled(std::string_view text)>;

  explicit RpcServer(std::string token);
  ~RpcServer();
  RpcServer(const RpcServer&) = delete;
  RpcServer& operator=(const RpcServer&) = delete;

  void set_handler(FrameHandler handler) { handler_ = std::move(handler); }
  // Binds 127.0.0.1 on a port the system picks.
  Status listen();
  // ws://127.0.0.1:PORT/rpc, without the token.
  const std::string& url() const { return url_; }

  void broadcast(const std::string& frame);
  // Closes every open connection; new ones are still accepted.
  void close_all();

 private:
  static void on_request(SoupServer*, SoupServerMessage* msg, const char*, GHashTable*,
                         gpointer self);
  static void on_websocket(SoupServer*, SoupServerMessage*, const char*,
                           SoupWebsocketConnection* connection, gpointer self);
  static void on_message(SoupWebsocketConnection* connection, gint type, GBytes* message,
                         gpointer self);
  static void on_closed(SoupWebsocketConnection* connection, gpointer self);

  bool authorised(SoupServerMessage* msg) const;
  void forget(SoupWebsocketConnection* connection);

  std::string token_;
  std::string url_;
  FrameHandler handler_;
  GObjectPtr<SoupServer> server_;
  std::vector<SoupWebsocketConnection*> connections_;  // each holds one reference
};

}  // namespace qualmor::standin
