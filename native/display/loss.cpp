/*
 * Keeps one process-wide handler and lets the module serving the default display watch the
 * connection; the atomic flag lets only the first report run the handler.
 */
#include "display/loss.hpp"

#include <gdk/gdk.h>

#include <atomic>
#include <cstdlib>

#include "display/system.hpp"

namespace qualmor {
namespace {

std::function<void()>& lost_handler() {
  static std::function<void()> handler;
  return handler;
}

}  // namespace

void display_connection_lost() {
  static std::atomic<bool> ending{false};
  if (!ending.exchange(true) && lost_handler()) lost_handler()();
  // Skips atexit handlers and static destructors.
  std::_Exit(0);
}

void on_display_lost(std::function<void()> on_lost) {
  lost_handler() = std::move(on_lost);
  GdkDisplay* display = gdk_display_get_default();
  if (const DisplayModule* module = display_module(display)) module->watch_connection(display);
}

}  // namespace qualmor
