#pragma once

#include <webkit2/webkit2.h>

namespace qualmor {

// A web view for one window's page, with the settings every page runs under.
// Related to `related` when given, so that the pages share its web process;
// otherwise in `context` with a process of its own. The view is floating.
WebKitWebView* create_web_view(WebKitWebContext* context, WebKitWebView* related,
                               WebKitUserContentManager* manager);

}  // namespace qualmor
