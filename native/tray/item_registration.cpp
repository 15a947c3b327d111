/*
 * Gets a tray item registered with the session bus's watcher by asking again, at growing pauses,
 * until it is taken. The watcher's appearance starts a timer; each time it runs out, the item is
 * registered in two ways and the next timer is set. Either a connected signal from the indicator
 * or a successful reply ends the waiting, and the watcher's disappearance makes the item count as
 * untaken again.
 */
#include "tray/item_registration.hpp"

#include <utility>

namespace qualmor {
namespace {

constexpr const char* kWatcherName = "org.kde.StatusNotifierWatcher";
constexpr const char* kWatcherPath = "/StatusNotifierWatcher";

}  // namespace

// Takes no reference on the indicator, which must outlive this object because the destructor
// disconnects from it.
ItemRegistration::ItemRegistration(GObject* indicator, std::string theme_path,
                                   std::string item_path, ItemRegistrationTiming timing)
    : indicator_(indicator),
      theme_path_(std::move(theme_path)),
      item_path_(std::move(item_path)),
      cancellable_(g_cancellable_new()),
      pause_ms_(timing.first_pause_ms, timing.longest_pause_ms) {
  handler_ =
      g_signal_connect(indicator_, "connection-changed", G_CALLBACK(on_connection_changed), this);
  watch_ = g_bus_watch_name(G_BUS_TYPE_SESSION, kWatcherName, G_BUS_NAME_WATCHER_FLAGS_NONE,
                            on_appeared, on_vanished, this, nullptr);
}

ItemRegistration::~ItemRegistration() {
  stop_waiting();
  // A cancelled call still reaches on_registered later, with a pointer to this object, which is
  // gone by then; the cancelled error tells it not to use the pointer.
  g_cancellable_cancel(cancellable_);
  g_object_unref(cancellable_);
  g_bus_unwatch_name(watch_);
  g_clear_object(&bus_);
  g_signal_handler_disconnect(indicator_, handler_);
}

void ItemRegistration::on_connection_changed(GObject*, gboolean connected, gpointer self) {
  auto* registration = static_cast<ItemRegistration*>(self);
  if (connected) {
    registration->taken();
  } else {
    // Starts no timer; asking begins again when a watcher appears.
    registration->taken_ = false;
  }
}

void ItemRegistration::on_appeared(GDBusConnection* bus, const char*, const char*, gpointer self) {
  auto* registration = static_cast<ItemRegistration*>(self);
  // Keeps its own reference, as the timer uses the connection after this callback has returned.
  g_set_object(&registration->bus_, bus);
  // The indicator may have reported its connection before the name was seen here.
  if (registration->taken_) return;
  registration->pause_ms_.reset();
  registration->wait();
}

void ItemRegistration::on_vanished(GDBusConnection*, const char*, gpointer self) {
  // The library registers the item anew with the next watcher.
  auto* registration = static_cast<ItemRegistration*>(self);
  registration->taken_ = false;
  registration->stop_waiting();
}

gboolean ItemRegistration::on_pause_over(gpointer self) {
  auto* registration = static_cast<ItemRegistration*>(self);
  // This source ends with the return below, so its id must not be left for stop_waiting to remove.
  registration->timer_ = 0;
  // Setting any of its properties makes the library register the item
  // again; the theme path set to itself changes nothing else.
  g_object_set(registration->indicator_, "icon-theme-path", registration->theme_path_.c_str(),
               nullptr);
  // The watcher keeps one entry per item, however often it is registered.
  g_dbus_connection_call(
      registration->bus_, kWatcherName, kWatcherPath, kWatcherName, "RegisterStatusNotifierItem",
      g_variant_new("(s)", registration->item_path_.c_str()), nullptr, G_DBUS_CALL_FLAGS_NONE, -1,
      registration->cancellable_, on_registered, registration);
  // Set without waiting for the reply, so a watcher that never answers is asked again. A
  // successful reply stops this timer.
  registration->wait();
  return G_SOURCE_REMOVE;
}

void ItemRegistration::on_registered(GObject* bus, GAsyncResult* result, gpointer self) {
  GError* error = nullptr;
  GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(bus), result, &error);
  // Cancelled: this is gone.
  const bool cancelled = g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED);
  g_clear_error(&error);
  // Must come before any use of `self`. Other errors need no action, since the next attempt is
  // already timed.
  if (cancelled) return;
  if (reply) {
    g_variant_unref(reply);
    static_cast<ItemRegistration*>(self)->taken();
  }
}

void ItemRegistration::taken() {
  taken_ = true;
  stop_waiting();
}

void ItemRegistration::wait() {
  // Keeps at most one timer running.
  stop_waiting();
  timer_ = g_timeout_add(pause_ms_.take(), on_pause_over, this);
}

void ItemRegistration::stop_waiting() {
  // GLib does not accept 0 as a source id, so 0 marks that no timer is set.
  if (timer_) g_source_remove(timer_);
  timer_ = 0;
}

}  // namespace qualmor
