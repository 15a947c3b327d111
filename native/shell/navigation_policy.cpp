/*
 * Settles every navigation and new-window request of a page in one handler: it goes ahead, is
 * refused, or is refused and passed to the system's opener.
 */
#include "shell/navigation_policy.hpp"

#include "core/opener.hpp"
#include "shell/bridge.hpp"

namespace qualmor {
namespace {

gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision,
                          WebKitPolicyDecisionType type, gpointer) {
  // FALSE leaves responses to WebKit's default handling. The cast below fits just the other two
  // decision types.
  if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) return FALSE;
  auto* navigation = WEBKIT_NAVIGATION_POLICY_DECISION(decision);
  WebKitNavigationAction* action =
      webkit_navigation_policy_decision_get_navigation_action(navigation);
  const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
  // A new-window request fails this test even for an app URI.
  if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION && is_app_uri(uri)) {
    webkit_policy_decision_use(decision);
    return TRUE;
  }
  if (uri && is_openable_url(uri) && webkit_navigation_action_is_user_gesture(action)) {
    (void)open_external_url(uri);
  }
  webkit_policy_decision_ignore(decision);
  return TRUE;
}

}  // namespace

void keep_to_app_pages(WebKitWebView* view) {
  g_signal_connect(view, "decide-policy", G_CALLBACK(on_decide_policy), nullptr);
}

}  // namespace qualmor
