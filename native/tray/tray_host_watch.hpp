#pragma once

#include <gio/gio.h>

#include <functional>

#include "tray/growing_pause.hpp"

namespace qualmor {

// How long a read of the watcher may take, and the pauses before it is asked
// again when it did not answer: growing from the first to the longest, for as
// long as the watcher is there.
struct TrayHostWatchTiming {
  int read_timeout_ms = 5000;
  guint first_pause_ms = 2000;
  guint longest_pause_ms = 30000;
};

// Follows whether a panel hosts StatusNotifierItems, that is whether the tray
// icon can be seen at all: the org.kde.StatusNotifierWatcher's name coming and
// going (a panel restarting), its IsStatusNotifierHostRegistered property and
// its StatusNotifierHostRegistered / StatusNotifierHostUnregistered signals.
// GNOME Shell without an AppIndicator extension has no watcher; a watcher
// whose panel is gone has no host.
class TrayHostWatch {
 public:
  // `changed` runs on the main thread: once when the answer is first known,
  // then on every change.
  explicit TrayHostWatch(std::function<void(bool host)> changed, TrayHostWatchTiming timing = {});
  ~TrayHostWatch();
  TrayHostWatch(const TrayHostWatch&) = delete;
  TrayHostWatch& operator=(const TrayHostWatch&) = delete;

 private:
  static void on_appeared(GDBusConnection* bus, const char* name, const char* owner, gpointer self);
  static void on_vanished(GDBusConnection* bus, const char* name, gpointer self);
  static void on_signal(GDBusConnection* bus, const char* sender, const char* path,
                        const char* interface, const char* signal, GVariant* parameters,
                        gpointer self);
  static void on_property(GObject* source, GAsyncResult* result, gpointer self);
  void read_property();
  // Asks again later when the watcher did not answer.
  void retry_later();
  void unsubscribe();
  void report(bool host);

  std::function<void(bool)> changed_;
  TrayHostWatchTiming timing_;
  guint watch_ = 0;
  guint subscription_ = 0;
  GDBusConnection* bus_ = nullptr;
  GCancellable* cancellable_ = nullptr;
  // Reads are answered in any order; only the newest one counts.
  unsigned reads_ = 0;
  guint retry_ = 0;
  GrowingPause pause_ms_;
  int known_ = -1;  // -1 until the first answer
};

}  // namespace qualmor
