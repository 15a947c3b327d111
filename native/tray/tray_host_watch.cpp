#include "tray/tray_host_watch.hpp"

#include <memory>
#include <utility>

namespace qualmor {
namespace {

constexpr const char* kWatcherName = "org.kde.StatusNotifierWatcher";
constexpr const char* kWatcherPath = "/StatusNotifierWatcher";
constexpr const char* kWatcherInterface = "org.kde.StatusNotifierWatcher";

struct PropertyRead {
  TrayHostWatch* watch;
  unsigned read;
};

}  // namespace

TrayHostWatch::TrayHostWatch(std::function<void(bool)> changed, TrayHostWatchTiming timing)
    : changed_(std::move(changed)),
      timing_(timing),
      cancellable_(g_cancellable_new()),
      pause_ms_(timing.first_pause_ms, timing.longest_pause_ms) {
  watch_ = g_bus_watch_name(G_BUS_TYPE_SESSION, kWatcherName, G_BUS_NAME_WATCHER_FLAGS_NONE,
                            on_appeared, on_vanished, this, nullptr);
}

TrayHostWatch::~TrayHostWatch() {
  g_cancellable_cancel(cancellable_);
  g_bus_unwatch_name(watch_);
  unsubscribe();
  g_object_unref(cancellable_);
}

void TrayHostWatch::unsubscribe() {
  if (retry_) g_source_remove(retry_);
  retry_ = 0;
  pause_ms_.reset();
  if (subscription_) g_dbus_connection_signal_unsubscribe(bus_, subscription_);
  subscription_ = 0;
  if (bus_) g_object_unref(bus_);
  bus_ = nullptr;
}

void TrayHostWatch::on_appeared(GDBusConnection* bus, const char*, const char* owner,
                                gpointer self) {
  auto* watch = static_cast<TrayHostWatch*>(self);
  watch->unsubscribe();
  watch->bus_ = G_DBUS_CONNECTION(g_object_ref(bus));
  // Hosts come and go with the watcher staying: each change is read afresh,
  // since another host may still be registered when one leaves.
  watch->subscription_ = g_dbus_connection_signal_subscribe(
      bus, owner, kWatcherInterface, nullptr, kWatcherPath, nullptr, G_DBUS_SIGNAL_FLAGS_NONE,
      on_signal, watch, nullptr);
  watch->read_property();
}

void TrayHostWatch::on_vanished(GDBusConnection*, const char*, gpointer self) {
  auto* watch = static_cast<TrayHostWatch*>(self);
  watch->unsubscribe();
  ++watch->reads_;  // an answer still under way is of the watcher that went
  watch->report(false);
}

void TrayHostWatch::on_signal(GDBusConnection*, const char*, const char*, const char*,
                              const char* signal, GVariant*, gpointer self) {
  if (g_strcmp0(signal, "StatusNotifierHostRegistered") == 0 ||
      g_strcmp0(signal, "StatusNotifierHostUnregistered") == 0) {
    static_cast<TrayHostWatch*>(self)->read_property();
  }
}

void TrayHostWatch::read_property() {
  g_dbus_connection_call(bus_, kWatcherName, kWatcherPath, "org.freedesktop.DBus.Properties", "Get",
                         g_variant_new("(ss)", kWatcherInterface, "IsStatusNotifierHostRegistered"),
                         G_VARIANT_TYPE("(v)"), G_DBUS_CALL_FLAGS_NONE, timing_.read_timeout_ms,
                         cancellable_, on_property, new PropertyRead{this, ++reads_});
}

void TrayHostWatch::on_property(GObject* source, GAsyncResult* result, gpointer data) {
  std::unique_ptr<PropertyRead> read(static_cast<PropertyRead*>(data));
  GError* error = nullptr;
  GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &error);
  const bool cancelled = g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED);
  const bool answered = !error;
  g_clear_error(&error);
  // Cancelled: the watch is gone.
  if (cancelled) return;
  // A watcher that does not answer in time shows nothing for now and is asked
  // again: kded, which holds Plasma's watcher, can be busy for a long while
  // as a session starts, and the panel is there once it answers.
  if (!answered && read->read == read->watch->reads_) read->watch->retry_later();
  if (answered) read->watch->pause_ms_.reset();
  bool host = false;
  if (reply) {
    GVariant* value = nullptr;
    g_variant_get(reply, "(v)", &value);
    host = g_variant_is_of_type(value, G_VARIANT_TYPE_BOOLEAN) && g_variant_get_boolean(value);
    g_variant_unref(value);
    g_variant_unref(reply);
  }
  if (read->read == read->watch->reads_) read->watch->report(host);
}

void TrayHostWatch::retry_later() {
  if (retry_) return;
  retry_ = g_timeout_add(
      pause_ms_.take(),
      [](gpointer self) {
        auto* watch = static_cast<TrayHostWatch*>(self);
        watch->retry_ = 0;
        if (watch->bus_) watch->read_property();
        return G_SOURCE_REMOVE;
      },
      this);
}

void TrayHostWatch::report(bool host) {
  if (known_ == static_cast<int>(host)) return;
  known_ = host;
  changed_(host);
}

}  // namespace qualmor
