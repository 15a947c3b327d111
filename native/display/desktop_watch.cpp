/*
 * Connects to the default display, its screen and each monitor, and funnels their signals into
 * on_signal, which restarts one timer; when that runs out, on_quiet calls the callback. Handlers
 * and timer hold a bare pointer to the object, so the destructor has to remove them all.
 */
#include "display/desktop_watch.hpp"

#include <utility>

namespace qualmor {
namespace {

// Long enough to take in one burst, short enough that what follows the change
// is in place well within a second.
constexpr guint kQuietMs = 150;

}  // namespace

DesktopWatch::DesktopWatch(std::function<void()> changed) : changed_(std::move(changed)) {
  display_ = gdk_display_get_default();
  if (!display_) return;
  screen_ = gdk_display_get_default_screen(display_);
  auto signal = G_CALLBACK(+[](gpointer self) { on_signal(static_cast<DesktopWatch*>(self)); });
  g_signal_connect(display_, "monitor-removed", G_CALLBACK(on_monitor_removed), this);
  g_signal_connect(display_, "monitor-added", G_CALLBACK(on_monitor_added), this);
  if (screen_) {
    g_signal_connect_swapped(screen_, "monitors-changed", signal, this);
    g_signal_connect_swapped(screen_, "size-changed", signal, this);
  }
  for (int i = 0; i < gdk_display_get_n_monitors(display_); ++i)
    follow(gdk_display_get_monitor(display_, i));
}

DesktopWatch::~DesktopWatch() {
  // Comes before the display check because poke can start a timer even without a display.
  if (pending_) g_source_remove(pending_);
  if (!display_) return;
  g_signal_handlers_disconnect_by_data(display_, this);
  if (screen_) g_signal_handlers_disconnect_by_data(screen_, this);
  for (int i = 0; i < gdk_display_get_n_monitors(display_); ++i)
    g_signal_handlers_disconnect_by_data(gdk_display_get_monitor(display_, i), this);
}

void DesktopWatch::follow(GdkMonitor* monitor) {
  auto signal =
      G_CALLBACK(+[](gpointer self, GParamSpec*) { on_signal(static_cast<DesktopWatch*>(self)); });
  g_signal_connect_swapped(monitor, "notify::geometry", signal, this);
  g_signal_connect_swapped(monitor, "notify::scale-factor", signal, this);
}

void DesktopWatch::on_monitor_added(GdkDisplay*, GdkMonitor* monitor, gpointer data) {
  auto* self = static_cast<DesktopWatch*>(data);
  self->follow(monitor);
  on_signal(self);
}

void DesktopWatch::on_monitor_removed(GdkDisplay*, GdkMonitor* monitor, gpointer data) {
  auto* self = static_cast<DesktopWatch*>(data);
  // The destructor visits only monitors still listed, so one that leaves is disconnected here.
  g_signal_handlers_disconnect_by_data(monitor, self);
  on_signal(self);
}

void DesktopWatch::on_signal(DesktopWatch* self) {
  // Signals at 0, 100 and 200 ms give one call, at about 350 ms.
  if (self->pending_) g_source_remove(self->pending_);
  self->pending_ = g_timeout_add(kQuietMs, on_quiet, self);
}

gboolean DesktopWatch::on_quiet(gpointer data) {
  auto* self = static_cast<DesktopWatch*>(data);
  // Cleared first, so that a poke from inside the callback starts a new timer instead of removing
  // the one now running.
  self->pending_ = 0;
  self->changed_();
  return G_SOURCE_REMOVE;
}

}  // namespace qualmor
