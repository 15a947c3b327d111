/*
 * Reloads a view whose web process has ended, keeping the times of recent reloads in a record that
 * the signal connection owns and deletes. Each view has its own record, so one failing page does
 * not use up another's reloads.
 */
#include "shell/crash_reload.hpp"

#include <vector>

#include "core/log.hpp"

namespace qualmor {
namespace {

constexpr int kMaxCrashReloads = 3;
constexpr gint64 kCrashWindowUs = 60 * G_USEC_PER_SEC;

// Lives as long as the view's signal handler.
struct CrashReloads {
  std::string label;
  std::vector<gint64> times;  // monotonic times of recent reloads
};

void on_web_process_terminated(WebKitWebView* view, WebKitWebProcessTerminationReason,
                               gpointer data) {
  auto* reloads = static_cast<CrashReloads*>(data);
  const gint64 now = g_get_monotonic_time();
  // With reloads at 0, 10 and 20 s, an end at 30 s finds three and is left alone; an end at 61 s
  // drops the first, finds two and reloads.
  std::erase_if(reloads->times, [&](gint64 t) { return now - t > kCrashWindowUs; });
  if (static_cast<int>(reloads->times.size()) >= kMaxCrashReloads) {
    log_line("web process of '" + reloads->label + "' keeps ending — not reloading again");
    return;
  }
  reloads->times.push_back(now);
  log_line("web process of '" + reloads->label + "' ended — reloading");
  webkit_web_view_reload(view);
}

}  // namespace

void reload_on_crash(WebKitWebView* view, const std::string& label) {
  g_signal_connect_data(
      view, "web-process-terminated", G_CALLBACK(on_web_process_terminated),
      new CrashReloads{label, {}},
      [](gpointer data, GClosure*) { delete static_cast<CrashReloads*>(data); }, G_CONNECT_DEFAULT);
}

}  // namespace qualmor
