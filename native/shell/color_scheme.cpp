#include "shell/color_scheme.hpp"

#include <gio/gio.h>
#include <gtk/gtk.h>

namespace qualmor {
namespace {

constexpr const char* kPortalName = "org.freedesktop.portal.Desktop";
constexpr const char* kPortalPath = "/org/freedesktop/portal/desktop";
constexpr const char* kSettingsInterface = "org.freedesktop.portal.Settings";
constexpr const char* kNamespace = "org.freedesktop.appearance";
constexpr const char* kKey = "color-scheme";
constexpr const char* kDarkProperty = "gtk-application-prefer-dark-theme";
// A portal that has not answered by then is taken for none.
constexpr int kReadTimeoutMs = 5000;

// A change seen makes the answer to the first read, if it comes later, stale.
bool changed_since_read = false;

void apply(std::optional<bool> dark) {
  GtkSettings* settings = gtk_settings_get_default();
  if (!settings) return;
  if (dark) {
    g_object_set(settings, kDarkProperty, static_cast<gboolean>(*dark), nullptr);
  } else {
    gtk_settings_reset_property(settings, kDarkProperty);
  }
}

void on_read(GObject* source, GAsyncResult* result, gpointer) {
  GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, nullptr);
  // No portal, or one without the setting: GTK's own preference stays.
  if (!reply) return;
  GVariant* value = g_variant_get_child_value(reply, 0);
  if (!changed_since_read) apply(portal_prefers_dark(value));
  g_variant_unref(value);
  g_variant_unref(reply);
}

void on_changed(GDBusConnection*, const char*, const char*, const char*, const char*,
                GVariant* parameters, gpointer) {
  const char* name_space = nullptr;
  const char* key = nullptr;
  GVariant* value = nullptr;
  g_variant_get(parameters, "(&s&sv)", &name_space, &key, &value);
  if (g_strcmp0(name_space, kNamespace) == 0 && g_strcmp0(key, kKey) == 0) {
    changed_since_read = true;
    apply(portal_prefers_dark(value));
  }
  g_variant_unref(value);
}

}  // namespace

std::optional<bool> portal_prefers_dark(GVariant* value) {
  GVariant* inner = g_variant_ref(value);
  while (g_variant_is_of_type(inner, G_VARIANT_TYPE_VARIANT)) {
    GVariant* next = g_variant_get_variant(inner);
    g_variant_unref(inner);
    inner = next;
  }
  std::optional<bool> dark;
  if (g_variant_is_of_type(inner, G_VARIANT_TYPE_UINT32)) {
    const guint32 scheme = g_variant_get_uint32(inner);
    if (scheme == 1) dark = true;
    if (scheme == 2) dark = false;
  }
  g_variant_unref(inner);
  return dark;
}

void follow_desktop_color_scheme() {
  GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
  if (!bus) return;
  // Subscribed before the read, so that no change falls between the two.
  g_dbus_connection_signal_subscribe(bus, kPortalName, kSettingsInterface, "SettingChanged",
                                     kPortalPath, kNamespace, G_DBUS_SIGNAL_FLAGS_NONE, on_changed,
                                     nullptr, nullptr);
  g_dbus_connection_call(bus, kPortalName, kPortalPath, kSettingsInterface, "Read",
                         g_variant_new("(ss)", kNamespace, kKey), G_VARIANT_TYPE("(v)"),
                         G_DBUS_CALL_FLAGS_NONE, kReadTimeoutMs, nullptr, on_read, nullptr);
  // The subscription lives as long as the program and keeps the bus.
}

}  // namespace qualmor
