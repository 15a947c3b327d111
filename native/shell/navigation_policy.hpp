#pragma once

#include <webkit2/webkit2.h>

namespace qualmor {

// Keeps a view on the program's own pages: navigations and frame loads
// elsewhere are refused, and a link the user followed to the web, mail or
// phone goes to the system's opener instead.
void keep_to_app_pages(WebKitWebView* view);

}  // namespace qualmor
