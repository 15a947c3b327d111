/*
 * Carries calls from a window's page to the shell, and host events back. A message reaches
 * on_message, which checks the sender and the envelope, hands the command to the window's
 * BridgeInvoke and settles the page's promise once the answer comes, possibly after the handler
 * has returned. Two message handlers share that path and differ only in whether their Caller is
 * marked as a user's action. Events go the other way, as a script call into the relay's world.
 */
#include "shell/bridge.hpp"

#include <cstring>
#include <memory>
#include <utility>

#include "core/bridge_reply.hpp"
#include "core/gobject_ptr.hpp"
#include "core/host_errors.hpp"
#include "core/json_text.hpp"
#include "shell/bridge_scripts.hpp"
#include "shell/web_context.hpp"

namespace qualmor {
namespace {

struct BridgeData {
  Caller caller;
  BridgeInvoke invoke;
};

// Settles the page's promise; the reply and the JavaScript context are kept
// alive until the command answers.
void settle(WebKitScriptMessageReply* reply, JSCContext* context, const Json& id,
            const Result<Json>& result) {
  const Json message = bridge_reply(id, result);
  // Invalid UTF-8 in a result is replaced; the default error handler would throw, here inside a
  // callback from C code.
  const std::string text = message.dump(-1, ' ', false, Json::error_handler_t::replace);
  GObjectPtr<JSCValue> value(jsc_value_new_string(context, text.c_str()));
  webkit_script_message_reply_return_value(reply, value.get());
}

gboolean on_message(WebKitUserContentManager* manager, JSCValue* value,
                    WebKitScriptMessageReply* reply, gpointer data) {
  auto* bridge = static_cast<BridgeData*>(data);
  JSCContext* context = jsc_value_get_context(value);
  // Whoever makes the view must attach it to the manager under this key; until then every message
  // is refused.
  auto* view = static_cast<WebKitWebView*>(g_object_get_data(G_OBJECT(manager), "qualmor-view"));

  Json envelope;
  if (jsc_value_is_string(value)) {
    GCharPtr text(jsc_value_to_string(value));
    envelope = parse_page_json(text.get());
  }
  // Read before the checks, so that refusals too carry the id of their call; a message that is not
  // an object gets a null one.
  const Json id = envelope.is_object() ? envelope.value("id", Json()) : Json();
  // Only the program's own pages may command the shell.
  if (!view || !is_app_uri(webkit_web_view_get_uri(view))) {
    settle(
        reply, context, id,
        Error{"host commands are only available to the program's pages", host_error::kNotAllowed});
    return TRUE;
  }
  if (!envelope.is_object() || !envelope.contains("command") || !envelope["command"].is_string()) {
    settle(reply, context, id,
           Error{"malformed host command message", host_error::kInvalidArgument});
    return TRUE;
  }
  const Json args = envelope.value("args", Json::object());

  // Both are only lent for the length of the signal, while the answer may come later; the callback
  // gives these references back.
  webkit_script_message_reply_ref(reply);
  g_object_ref(context);
  // Shared by all copies of the callback: after the first answer the references are gone, and a
  // second must not touch reply or context.
  auto answered = std::make_shared<bool>(false);
  bridge->invoke(bridge->caller, envelope["command"].get<std::string>(), args,
                 [reply, context, id, answered](Result<Json> result) {
                   if (*answered) return;  // Each call settles exactly once.
                   *answered = true;
                   settle(reply, context, id, result);
                   webkit_script_message_reply_unref(reply);
                   g_object_unref(context);
                 });
  return TRUE;
}

// A null `world` means the page's own. The script runs before the page's scripts, and not in
// subframes.
void add_script(WebKitUserContentManager* manager, const char* source, const char* world) {
  WebKitUserScript* script =
      world ? webkit_user_script_new_for_world(source, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                               WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, world,
                                               nullptr, nullptr)
            : webkit_user_script_new(source, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                     WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
  webkit_user_content_manager_add_script(manager, script);
  webkit_user_script_unref(script);
}

}  // namespace

bool is_app_uri(const char* uri) {
  // The character after the origin must end it: a longer host name that merely starts with the
  // origin has another character at uri[n] and is refused. Equal prefixes mean uri has at least n
  // characters, so uri[n] is readable.
  const size_t n = std::strlen(kAppOrigin);
  return uri && std::strncmp(uri, kAppOrigin, n) == 0 && (uri[n] == '/' || uri[n] == '\0');
}

WebKitUserContentManager* create_bridge_content_manager(const std::string& label,
                                                        BridgeInvoke invoke) {
  WebKitUserContentManager* manager = webkit_user_content_manager_new();
  add_script(manager, bridge_page_script().data(), nullptr);
  add_script(manager, bridge_relay_script().data(), bridge_scripts::kWorld);
  for (const auto& [handler, user_action] : {std::pair{bridge_scripts::kHandler, false},
                                             std::pair{bridge_scripts::kLinkHandler, true}}) {
    webkit_user_content_manager_register_script_message_handler_with_reply(manager, handler,
                                                                           bridge_scripts::kWorld);
    // One per handler, owned by its signal connection and deleted with it; the signal's detail,
    // the handler's name, selects which one on_message receives.
    auto* data = new BridgeData{Caller{label, user_action}, invoke};
    const std::string signal = std::string("script-message-with-reply-received::") + handler;
    g_signal_connect_data(
        manager, signal.c_str(), G_CALLBACK(on_message), data,
        [](gpointer p, GClosure*) { delete static_cast<BridgeData*>(p); }, G_CONNECT_DEFAULT);
  }
  return manager;
}

void deliver_host_event(WebKitWebView* view, const Json& message) {
  // The event travels as a JSON string literal handed to the relay; no text
  // from elsewhere is ever run as script.
  const Json text = message.dump(-1, ' ', false, Json::error_handler_t::replace);
  // Dumped twice: {"a":1} becomes the literal "{\"a\":1}". The second dump escapes everything
  // outside ASCII.
  const std::string script = "window.__qualmorDeliver(" + text.dump(-1, ' ', true) + ")";
  webkit_web_view_evaluate_javascript(view, script.c_str(), -1, bridge_scripts::kWorld, nullptr,
                                      nullptr, nullptr, nullptr);
}

}  // namespace qualmor
