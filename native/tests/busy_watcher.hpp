/*
 * Plays the tray watcher on a bus so that a client's retries can be tested. The constructor
 * connects, exports the object and then asks for the name; from there GDBus calls the two static
 * handlers with the instance as user data. Both draw on countdowns of failures, and the
 * registration handler records what it was asked. The handlers run from the main context that was
 * the thread's default at construction, so that context has to be iterated for a client to get an
 * answer.
 */
#pragma once

#include <gio/gio.h>

#include <string>
#include <vector>

namespace qualmor {

// A panel's org.kde.StatusNotifierWatcher on a private session bus whose
// first reads of IsStatusNotifierHostRegistered and first item registrations
// fail, as kded's do while it is too busy to answer in time.
class BusyWatcher {
 public:
  BusyWatcher(const char* address, int read_failures, int register_failures = 0)
      : read_failures_(read_failures), register_failures_(register_failures) {
    bus_ = g_dbus_connection_new_for_address_sync(
        address,
        static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                          G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, nullptr);
    info_ = g_dbus_node_info_new_for_xml(kXml, nullptr);
    // The empty setter slot fits the XML, where every property is read-only.
    static const GDBusInterfaceVTable vtable = {&BusyWatcher::call, &BusyWatcher::get, nullptr, {}};
    // Exported before the name is requested, so a client that sees the name appear finds the
    // object there.
    g_dbus_connection_register_object(bus_, "/StatusNotifierWatcher", info_->interfaces[0], &vtable,
                                      this, nullptr, nullptr);
    owner_ = g_bus_own_name_on_connection(bus_, "org.kde.StatusNotifierWatcher",
                                          G_BUS_NAME_OWNER_FLAGS_NONE, nullptr, nullptr, nullptr,
                                          nullptr);
  }
  ~BusyWatcher() {
    g_bus_unown_name(owner_);
    g_dbus_connection_close_sync(bus_, nullptr, nullptr);
    g_object_unref(bus_);
    g_dbus_node_info_unref(info_);
  }
  // The registered handlers hold this object's address, so a copy would not receive their calls.
  BusyWatcher(const BusyWatcher&) = delete;
  BusyWatcher& operator=(const BusyWatcher&) = delete;

  // Every registration asked for, refused or not, and the items taken.
  int registrations() const { return registrations_; }
  const std::vector<std::string>& items() const { return items_; }

 private:
  static constexpr const char* kXml =
      "<node><interface name='org.kde.StatusNotifierWatcher'>"
      "<method name='RegisterStatusNotifierItem'><arg name='service' type='s' direction='in'/>"
      "</method>"
      "<property name='IsStatusNotifierHostRegistered' type='b' access='read'/>"
      "<property name='RegisteredStatusNotifierItems' type='as' access='read'/>"
      "<property name='ProtocolVersion' type='i' access='read'/>"
      "</interface></node>";

  // Uses up one failure per call: a count of 2 gives two errors, then success from the third call
  // on. The error is set only when true is returned.
  static bool busy(int& failures, GError** error) {
    if (failures <= 0) return false;
    --failures;
    g_set_error_literal(error, G_DBUS_ERROR, G_DBUS_ERROR_NO_REPLY, "busy");
    return true;
  }

  static void call(GDBusConnection*, const char*, const char*, const char*, const char*,
                   GVariant* parameters, GDBusMethodInvocation* invocation, gpointer self) {
    auto* watcher = static_cast<BusyWatcher*>(self);
    // Counted before the busy check, so refused attempts are included.
    ++watcher->registrations_;
    GError* error = nullptr;
    if (busy(watcher->register_failures_, &error)) {
      // Hands the error over to GDBus, so it is not freed here.
      g_dbus_method_invocation_take_error(invocation, error);
      return;
    }
    const char* item = nullptr;
    // "&s" lends a pointer into the parameters; emplace_back makes the copy that outlives the
    // call.
    g_variant_get(parameters, "(&s)", &item);
    watcher->items_.emplace_back(item);
    g_dbus_method_invocation_return_value(invocation, nullptr);
  }

  static GVariant* get(GDBusConnection*, const char*, const char*, const char*,
                       const char* property, GError** error, gpointer self) {
    auto* watcher = static_cast<BusyWatcher*>(self);
    // These two properties answer without touching the failure count, so reading them does not
    // shorten the busy spell. The item list is reported empty even after registrations were taken.
    if (g_strcmp0(property, "ProtocolVersion") == 0) return g_variant_new_int32(0);
    if (g_strcmp0(property, "RegisteredStatusNotifierItems") == 0) {
      return g_variant_new_strv(nullptr, 0);
    }
    if (busy(watcher->read_failures_, error)) return nullptr;
    return g_variant_new_boolean(TRUE);
  }

  GDBusConnection* bus_ = nullptr;
  GDBusNodeInfo* info_ = nullptr;
  guint owner_ = 0;
  int read_failures_;
  int register_failures_;
  int registrations_ = 0;
  std::vector<std::string> items_;
};

}  // namespace qualmor
