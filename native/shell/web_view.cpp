#include "shell/web_view.hpp"

namespace qualmor {
namespace {

// A page whose window changed scale is not always drawn anew at the new
// scale: under load WebKit kept redrawing only what changed afterwards (the
// indicator's blinking dot and its label), and the rest of the window stayed
// empty. A change of the whole page's opacity for two frames makes the page
// draw all of itself again, after the new scale has reached it. Run in a
// world of its own, it touches nothing the page's scripts see but the style.
constexpr const char* kRepaintWorld = "qualmor-repaint";
constexpr const char* kRepaintScript =
    "(() => { const style = document.documentElement.style; style.opacity = '0.999';"
    " requestAnimationFrame(() => requestAnimationFrame(() => { style.opacity = ''; })); })()";

void on_scale_changed(WebKitWebView* view, GParamSpec*, gpointer) {
  webkit_web_view_evaluate_javascript(view, kRepaintScript, -1, kRepaintWorld, nullptr, nullptr,
                                      nullptr, nullptr);
}

}  // namespace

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
  g_signal_connect(view, "notify::scale-factor", G_CALLBACK(on_scale_changed), nullptr);
  return view;
}

}  // namespace qualmor
