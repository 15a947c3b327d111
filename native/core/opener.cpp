/*
 * Checks a URL's scheme against a short list and asks GIO to launch the default handler only when
 * it passes.
 */
#include "core/opener.hpp"

#include <gio/gio.h>

#include "core/gobject_ptr.hpp"

namespace qualmor {

bool is_openable_url(const std::string& url) {
  GCharPtr scheme(g_uri_parse_scheme(url.c_str()));
  if (!scheme) return false;
  const std::string s = scheme.get();
  if (s == "mailto" || s == "tel") return true;
  // "http:page" has an accepted scheme but is refused, because "://" must follow it directly.
  return (s == "http" || s == "https") && url.compare(s.size(), 3, "://") == 0;
}

Status open_external_url(const std::string& url) {
  if (!is_openable_url(url)) return Error{"URL not allowed: " + url};
  GError* error = nullptr;
  if (!g_app_info_launch_default_for_uri(url.c_str(), nullptr, &error)) {
    std::string text = error ? error->message : "cannot open " + url;
    g_clear_error(&error);
    return Error{text};
  }
  return ok_status();
}

}  // namespace qualmor
