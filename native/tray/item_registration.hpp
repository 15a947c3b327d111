#pragma once

#include <gio/gio.h>

#include <string>

#include "tray/growing_pause.hpp"

namespace qualmor {

// The pauses before the item is offered again while the watcher has not taken
// it: growing from the first to the longest. The library's own call is
// answered within the first on a watcher at ease.
struct ItemRegistrationTiming {
  guint first_pause_ms = 3000;
  guint longest_pause_ms = 30000;
};

// Sees to it that a panel's watcher takes an AppIndicator item. The library
// registers the item once when the watcher appears, and then never again
// while that watcher lives: not when that one call fails (a watcher busy past
// the call's timeout, as kded can be while a session starts; the library then
// falls back to an X11 tray icon), nor when the watcher appears before the
// library's own connection to the bus is ready (it then has no way to reach
// the watcher at all). Until the watcher has taken the item, this asks again
// after a growing pause, both through the library (which takes back its
// fallback icon once its call succeeds) and itself, for the object the
// library has put on the bus.
class ItemRegistration {
 public:
  // `indicator` must outlive this; `theme_path` is its icon theme path and
  // `item_path` the object path the library gives the item.
  ItemRegistration(GObject* indicator, std::string theme_path, std::string item_path,
                   ItemRegistrationTiming timing = {});
  ~ItemRegistration();
  ItemRegistration(const ItemRegistration&) = delete;
  ItemRegistration& operator=(const ItemRegistration&) = delete;

 private:
  static void on_connection_changed(GObject* indicator, gboolean connected, gpointer self);
  static void on_appeared(GDBusConnection* bus, const char* name, const char* owner, gpointer self);
  static void on_vanished(GDBusConnection* bus, const char* name, gpointer self);
  static gboolean on_pause_over(gpointer self);
  static void on_registered(GObject* bus, GAsyncResult* result, gpointer self);
  void taken();
  void wait();
  void stop_waiting();

  GObject* indicator_;
  std::string theme_path_;
  std::string item_path_;
  GCancellable* cancellable_;
  GDBusConnection* bus_ = nullptr;
  gulong handler_ = 0;
  guint watch_ = 0;
  guint timer_ = 0;
  GrowingPause pause_ms_;
  bool taken_ = false;
};

}  // namespace qualmor
