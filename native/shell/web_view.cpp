#include "shell/web_view.hpp"

namespace qualmor {

WebKitWebView* create_web_view(WebKitWebContext* context, WebKitWebView* related,
                               WebKitUserContentManager* manager) {
  gpointer object = related ? g_object_new(WEBKIT_TYPE_WEB_VIEW, "related-view", related,
                                           "user-content-manager", manager, nullptr)
                            : g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context,
                                           "user-content-manager", manager, nullptr);
  auto* view = WEBKIT_WEB_VIEW(object);
  WebKitSettings* settings = webkit_web_view_get_settings(view);
  webkit_settings_set_enable_javascript(settings, TRUE);
  webkit_settings_set_javascript_can_access_clipboard(settings, TRUE);
  webkit_settings_set_enable_developer_extras(settings, FALSE);
  webkit_settings_set_hardware_acceleration_policy(settings,
                                                   WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
  // The pages draw no canvas: without WebGL and accelerated 2D canvas the web
  // process keeps no GL state for them.
  webkit_settings_set_enable_webgl(settings, FALSE);
  webkit_settings_set_enable_2d_canvas_acceleration(settings, FALSE);
  return view;
}

}  // namespace qualmor
