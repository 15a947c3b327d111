#include "notices/notification.hpp"

#include <gio/gio.h>

namespace qualmor {

void show_notification(const std::string& title, const std::string& body) {
  // A D-Bus string must be UTF-8; anything else would not be sent anyway.
  if (!g_utf8_validate(title.c_str(), -1, nullptr) || !g_utf8_validate(body.c_str(), -1, nullptr)) {
    return;
  }
  GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
  if (!bus) return;
  GVariantBuilder actions, hints;
  g_variant_builder_init(&actions, G_VARIANT_TYPE("as"));
  g_variant_builder_init(&hints, G_VARIANT_TYPE("a{sv}"));
  g_dbus_connection_call(
      bus, "org.freedesktop.Notifications", "/org/freedesktop/Notifications",
      "org.freedesktop.Notifications", "Notify",
      g_variant_new("(susssasa{sv}i)", "Qualmor Host", 0u, "", title.c_str(), body.c_str(),
                    &actions, &hints, -1),
      G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, -1, nullptr,
      [](GObject* source, GAsyncResult* result, gpointer) {
        // The answer (or the failure) is of no use to anyone.
        GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, nullptr);
        if (reply) g_variant_unref(reply);
      },
      nullptr);
  g_object_unref(bus);
}

void show_startup_notification(bool tray_shown) {
  show_notification(kStartupNotificationTitle,
                    tray_shown ? kStartupNotificationBody : kStartupNotificationBodyWithoutTray);
}

}  // namespace qualmor
