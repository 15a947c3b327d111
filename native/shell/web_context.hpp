#pragma once

#include <webkit2/webkit2.h>

#include <functional>
#include <string>

#include "core/result.hpp"

namespace qualmor {

// The origin every window's page is served from.
inline constexpr const char* kAppScheme = "qualmor";
inline constexpr const char* kAppOrigin = "qualmor://localhost";

struct SchemeResponse {
  std::string mime_type;
  std::string body;
};

// Answers a request path (no query) of the program's own scheme.
using SchemeHandler = std::function<Result<SchemeResponse>(const std::string& path)>;

// Sets the environment WebKit reads, in this process and in the web processes
// it starts. Call it at program start, before any thread runs: the
// environment is not safe to change later.
void prepare_webkit_environment();

// The one web context all windows share: web data (local storage) under the
// user's XDG data directory, caches under the XDG cache directory, and the
// program's own scheme serving the embedded web UI.
WebKitWebContext* create_web_context(const std::string& app_dir_name, SchemeHandler handler);

}  // namespace qualmor
