#pragma once

#include <webkit2/webkit2.h>

#include <string>

namespace qualmor {

// Reloads the view's page when its web process ends, so the window is not
// left blank, but gives up on a page that ends its process three times within
// a minute. `label` names the window in the log.
void reload_on_crash(WebKitWebView* view, const std::string& label);

}  // namespace qualmor
