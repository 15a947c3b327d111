// The floor the shell's start-up time and memory are measured against: a bare
// GTK + WebKitGTK program that opens the shell's three windows on the same
// embedded web UI, served through the same scheme, and does nothing else — no
// bridge, no host commands, no single-instance guard. Web view settings keep
// WebKit's defaults.
//
//   qualmor-bench-baseline --shared SCRIPT    all pages in one web process (related views)
//   qualmor-bench-baseline --separate SCRIPT  one web process per page
//   qualmor-bench-baseline --floor SCRIPT     one window with one static line of text,
//                                             the shell's engine settings and environment
//
// The floor is the least a program on this engine holds: its window process,
// a web process and a network process, with nothing of the shell's pages.
//
// Once all three pages have finished loading it prints "loaded MS" on standard
// output: the latest of the pages' answers to SCRIPT, the body of an async
// function telling when the page's own load ended, in milliseconds since the
// epoch. The runner asks the shell's pages with the same script.

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "app/assets.hpp"
#include "app/config.hpp"
#include "shell/web_context.hpp"
#include "shell/web_view.hpp"

namespace {

struct Baseline {
  bool shared = true;
  bool floor = false;
  WebKitWebContext* context = nullptr;
  WebKitWebView* first_view = nullptr;
  std::string loaded_at_script;
  int pages_loading = 0;
  double last_loaded_ms = 0;
};

constexpr const char* kFloorPath = "/floor.html";

qualmor::Result<qualmor::SchemeResponse> serve_path(const std::string& path) {
  if (path == kFloorPath) {
    return qualmor::SchemeResponse{"text/html",
                                   "<!doctype html><title>floor</title><p>Qualmor Host"};
  }
  auto asset = qualmor::serve_asset(qualmor::embedded_assets(), path);
  if (!asset) return qualmor::Error{asset.error()};
  return qualmor::SchemeResponse{asset.value().mime_type, std::move(asset.value().body)};
}

void ask_loaded_at(WebKitWebView* view, Baseline* baseline);

// How often a page is asked again when its answer cannot be read: the reply
// of a page still settling after its load now and then arrives as an
// unsupported result.
constexpr int kAskAttempts = 3;

void on_loaded_at(GObject* object, GAsyncResult* result, gpointer data) {
  auto* baseline = static_cast<Baseline*>(data);
  auto* view = WEBKIT_WEB_VIEW(object);
  GError* error = nullptr;
  JSCValue* value = webkit_web_view_call_async_javascript_function_finish(view, result, &error);
  if (!value || !jsc_value_is_number(value)) {
    const int asked = GPOINTER_TO_INT(g_object_get_data(object, "qualmor-asked"));
    if (asked < kAskAttempts) {
      if (error) g_error_free(error);
      if (value) g_object_unref(value);
      g_timeout_add(
          100,
          [](gpointer view) -> gboolean {
            ask_loaded_at(WEBKIT_WEB_VIEW(view), static_cast<Baseline*>(g_object_get_data(
                                                     G_OBJECT(view), "qualmor-baseline")));
            return G_SOURCE_REMOVE;
          },
          view);
      return;
    }
    std::fprintf(stderr, "load time unreadable: %s\n", error ? error->message : "not a number");
    std::exit(1);
  }
  baseline->last_loaded_ms = std::max(baseline->last_loaded_ms, jsc_value_to_double(value));
  g_object_unref(value);
  if (--baseline->pages_loading == 0) {
    std::printf("loaded %.1f\n", baseline->last_loaded_ms);
    std::fflush(stdout);
  }
}

void ask_loaded_at(WebKitWebView* view, Baseline* baseline) {
  auto* object = G_OBJECT(view);
  const int asked = GPOINTER_TO_INT(g_object_get_data(object, "qualmor-asked"));
  g_object_set_data(object, "qualmor-asked", GINT_TO_POINTER(asked + 1));
  g_object_set_data(object, "qualmor-baseline", baseline);
  webkit_web_view_call_async_javascript_function(view, baseline->loaded_at_script.c_str(), -1,
                                                 nullptr, nullptr, nullptr, nullptr, on_loaded_at,
                                                 baseline);
}

void on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer data) {
  if (event != WEBKIT_LOAD_FINISHED) return;
  // A view starts out on about:blank; only our own pages count. The load
  // has not necessarily ended in the page yet: the script waits for it.
  const char* uri = webkit_web_view_get_uri(view);
  if (!uri || std::strncmp(uri, "qualmor:", 8) != 0) return;
  ask_loaded_at(view, static_cast<Baseline*>(data));
}

gboolean on_load_failed(WebKitWebView*, WebKitLoadEvent, char* uri, GError* error, gpointer) {
  // A page that cannot load would leave the runner waiting for nothing.
  std::fprintf(stderr, "load failed: %s: %s\n", uri, error->message);
  std::exit(1);
}

WebKitWebView* create_view(Baseline& baseline) {
  if (baseline.floor) {
    WebKitUserContentManager* manager = webkit_user_content_manager_new();
    WebKitWebView* view = qualmor::create_web_view(baseline.context, nullptr, manager);
    g_object_unref(manager);
    return view;
  }
  if (baseline.shared && baseline.first_view) {
    return WEBKIT_WEB_VIEW(
        g_object_new(WEBKIT_TYPE_WEB_VIEW, "related-view", baseline.first_view, nullptr));
  }
  return WEBKIT_WEB_VIEW(
      g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", baseline.context, nullptr));
}

void open_window(Baseline& baseline, const qualmor::WindowConfig& config) {
  GtkWidget* widget = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  auto* window = GTK_WINDOW(widget);
  gtk_window_set_title(window, config.title.c_str());
  gtk_window_set_default_size(window, config.width, config.height);
  if (config.centered) gtk_window_set_position(window, GTK_WIN_POS_CENTER);
  gtk_window_set_resizable(window, config.resizable);
  gtk_window_set_decorated(window, config.decorations);

  WebKitWebView* view = create_view(baseline);
  if (!baseline.first_view) baseline.first_view = view;
  gtk_container_add(GTK_CONTAINER(widget), GTK_WIDGET(view));
  gtk_widget_show(GTK_WIDGET(view));
  g_signal_connect(view, "load-changed", G_CALLBACK(on_load_changed), &baseline);
  g_signal_connect(view, "load-failed", G_CALLBACK(on_load_failed), nullptr);

  ++baseline.pages_loading;
  const std::string uri = std::string(qualmor::kAppOrigin) + config.url;
  webkit_web_view_load_uri(view, uri.c_str());
  if (config.visible) gtk_widget_show(widget);
}

}  // namespace

int main(int argc, char** argv) {
  const bool shared = argc == 3 && std::strcmp(argv[1], "--shared") == 0;
  const bool separate = argc == 3 && std::strcmp(argv[1], "--separate") == 0;
  const bool floor = argc == 3 && std::strcmp(argv[1], "--floor") == 0;
  if (!shared && !separate && !floor) {
    std::fputs("usage: qualmor-bench-baseline --shared|--separate|--floor SCRIPT\n", stderr);
    return 2;
  }
  static Baseline baseline;
  gchar* script = nullptr;
  GError* error = nullptr;
  if (!g_file_get_contents(argv[2], &script, nullptr, &error)) {
    std::fprintf(stderr, "cannot read %s: %s\n", argv[2], error->message);
    return 2;
  }
  baseline.loaded_at_script = script;
  g_free(script);
  gtk_init(nullptr, nullptr);

  baseline.shared = shared;
  baseline.floor = floor;
  if (floor) qualmor::prepare_webkit_environment();
  baseline.context = qualmor::create_web_context("qualmor-bench-baseline", serve_path);
  for (qualmor::WindowConfig config : qualmor::build_app_config().windows) {
    if (floor) {
      if (config.label != "main") continue;
      config.url = kFloorPath;
      config.visible = true;
    }
    open_window(baseline, config);
  }
  gtk_main();
  return 0;
}
