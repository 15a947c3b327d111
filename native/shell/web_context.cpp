#include "shell/web_context.hpp"

#include <utility>

#include "core/gobject_ptr.hpp"
#include "core/log.hpp"
#include "core/private_dir.hpp"

namespace qualmor {
namespace {

void serve_request(WebKitURISchemeRequest* request, gpointer data) {
  auto* handler = static_cast<SchemeHandler*>(data);
  const char* path = webkit_uri_scheme_request_get_path(request);
  auto result = (*handler)(path ? path : "/");
  if (!result) {
    GError* error = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, result.error().c_str());
    webkit_uri_scheme_request_finish_error(request, error);
    g_error_free(error);
    return;
  }
  auto* body = new std::string(std::move(result.value().body));
  GBytes* bytes = g_bytes_new_with_free_func(
      body->data(), body->size(), [](gpointer p) { delete static_cast<std::string*>(p); }, body);
  GObjectPtr<GInputStream> stream(g_memory_input_stream_new_from_bytes(bytes));
  const auto size = static_cast<gint64>(g_bytes_get_size(bytes));
  g_bytes_unref(bytes);
  // Serve through a full response: module scripts only run with a JavaScript
  // content type, and the page must not be cached across program versions.
  GObjectPtr<WebKitURISchemeResponse> response(webkit_uri_scheme_response_new(stream.get(), size));
  webkit_uri_scheme_response_set_content_type(response.get(), result.value().mime_type.c_str());
  webkit_uri_scheme_response_set_status(response.get(), 200, nullptr);
  webkit_uri_scheme_request_finish_with_response(request, response.get());
}

}  // namespace

void prepare_webkit_environment() {
  // The pages are a small interface that sits idle all day: JavaScriptCore's
  // interpreter runs them fast enough, and without its JIT compilers the web
  // process saves their code, their compiled output and their threads (about
  // 15 MiB). The web processes read the option from the environment they
  // inherit.
  g_setenv("JSC_useJIT", "false", FALSE);
  // The views never composite on the GPU (see the views' settings): the
  // DMA-BUF renderer would only set up GPU buffer sharing in this process
  // that no page uses (about 6 MiB).
  g_setenv("WEBKIT_DISABLE_DMABUF_RENDERER", "1", FALSE);
  // WebKit's memory-pressure monitor wakes every few seconds to read the
  // system's memory figures, all day long, and most of the shell's idle CPU
  // time went to it; what the web process gives back under pressure with
  // these pages is well under 1 MiB (the cache model already keeps no
  // memory cache). Without the monitor the web processes also skip their
  // own periodic memory checks.
  g_setenv("WEBKIT_DISABLE_MEMORY_PRESSURE_MONITOR", "1", FALSE);
  // A value the user has set wins for each.
}

WebKitWebContext* create_web_context(const std::string& app_dir_name, SchemeHandler handler) {
  GCharPtr data_dir(g_build_filename(g_get_user_data_dir(), app_dir_name.c_str(), nullptr));
  GCharPtr cache_dir(g_build_filename(g_get_user_cache_dir(), app_dir_name.c_str(), nullptr));
  // WebKit creates what it keeps (local storage, the HSTS list, caches)
  // under the umask, readable by everyone; made here first, the folders are
  // private like the program's own. A failure leaves it to WebKit.
  for (const char* dir : {data_dir.get(), cache_dir.get()}) {
    if (auto made = PrivateDir::open(dir, /*create=*/true); !made) log_line(made.error());
  }
  GObjectPtr<WebKitWebsiteDataManager> data_manager(WEBKIT_WEBSITE_DATA_MANAGER(
      g_object_new(WEBKIT_TYPE_WEBSITE_DATA_MANAGER, "base-data-directory", data_dir.get(),
                   "base-cache-directory", cache_dir.get(), nullptr)));
  WebKitWebContext* context = webkit_web_context_new_with_website_data_manager(data_manager.get());
  webkit_web_context_set_cache_model(context, WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER);

  // A secure scheme: the pages use the clipboard and other secure-context APIs.
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
  webkit_security_manager_register_uri_scheme_as_secure(security, kAppScheme);

  webkit_web_context_register_uri_scheme(context, kAppScheme, serve_request,
                                         new SchemeHandler(std::move(handler)),
                                         [](gpointer p) { delete static_cast<SchemeHandler*>(p); });
  return context;
}

}  // namespace qualmor
