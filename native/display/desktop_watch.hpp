#pragma once

#include <gdk/gdk.h>

#include <functional>

namespace qualmor {

// Tells when the default display's monitors change: one added or removed, a
// monitor's geometry or scale changed, the arrangement changed. A change
// arrives as a burst of signals (a monitor removed, the others moved, the
// screen resized), so they are summed up: `changed` runs once the burst has
// been quiet for a moment, on the main loop.
class DesktopWatch {
 public:
  explicit DesktopWatch(std::function<void()> changed);
  ~DesktopWatch();
  DesktopWatch(const DesktopWatch&) = delete;
  DesktopWatch& operator=(const DesktopWatch&) = delete;

  // Counts as a change of its own, summed up with any that follow.
  void poke() { on_signal(this); }

 private:
  static void on_signal(DesktopWatch* self);
  static void on_monitor_added(GdkDisplay*, GdkMonitor* monitor, gpointer self);
  static void on_monitor_removed(GdkDisplay*, GdkMonitor* monitor, gpointer self);
  static gboolean on_quiet(gpointer self);
  void follow(GdkMonitor* monitor);

  std::function<void()> changed_;
  GdkDisplay* display_ = nullptr;
  GdkScreen* screen_ = nullptr;
  guint pending_ = 0;
};

}  // namespace qualmor
