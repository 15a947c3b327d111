#pragma once

#include <webkit2/webkit2.h>

#include <functional>
#include <string>

#include "core/dispatcher.hpp"

namespace qualmor {

// Hands one invocation from a window's page to the shell. `reply` must be
// called exactly once, on the main thread.
using BridgeInvoke = std::function<void(const Caller& caller, const std::string& command,
                                        const Json& args, Reply reply)>;

// Creates the user content manager of one window: the page-side
// `window.__qualmorHost`, the relay in an isolated script world, the message
// handler (reachable only from that world) and the link interception, also
// in that world. Only the interception's own message, sent for a click the
// browser itself marks as the user's, reaches the shell as a user's action:
// page scripts can neither reach its handler nor forge a trusted click.
WebKitUserContentManager* create_bridge_content_manager(const std::string& label,
                                                        BridgeInvoke invoke);

// Delivers a host event to the page; `message` is {"event","payload"}.
void deliver_host_event(WebKitWebView* view, const Json& message);

// Whether a URI belongs to the program's own pages.
bool is_app_uri(const char* uri);

}  // namespace qualmor
