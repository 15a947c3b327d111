#pragma once

#include <gio/gio.h>

#include <string>

#include "tray/growing_pause.hpp"

namespace qualmor {

// Sees to it that a panel's watcher takes an AppIndicator item. The library
// registers the item once when the watcher appears; when that one call fails
// (a watcher busy past the call's timeout, as kded can be while a session
// starts) it falls back to an X11 tray icon for good, and the panel never
// shows the item while that watcher lives. This asks the library to register
// again, after a growing pause, until the watcher has taken the item.
class ItemRegistration {
 public:
  // `indicator` must outlive this; `theme_path` is its icon theme path.
  ItemRegistration(GObject* indicator, std::string theme_path);
  ~ItemRegistration();
  ItemRegistration(const ItemRegistration&) = delete;
  ItemRegistration& operator=(const ItemRegistration&) = delete;

 private:
  static void on_connection_changed(GObject* indicator, gboolean connected, gpointer self);
  static void on_appeared(GDBusConnection* bus, const char* name, const char* owner, gpointer self);
  static void on_vanished(GDBusConnection* bus, const char* name, gpointer self);
  static gboolean on_pause_over(gpointer self);
  void wait();
  void stop_waiting();

  GObject* indicator_;
  std::string theme_path_;
  gulong handler_ = 0;
  guint watch_ = 0;
  guint timer_ = 0;
  GrowingPause pause_s_;
  bool taken_ = false;
};

}  // namespace qualmor
