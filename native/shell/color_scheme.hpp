#pragma once

#include <glib.h>

#include <optional>

namespace qualmor {

// What the settings portal's org.freedesktop.appearance color-scheme value
// asks of GTK's dark preference: dark (1), light (2), or GTK's own setting
// (0, no preference, or a value that is not one). The portal's Read wraps the
// value in a further variant, which is looked through.
std::optional<bool> portal_prefers_dark(GVariant* value);

// Follows the desktop's colour scheme as the settings portal tells it, at
// start and on every SettingChanged, through GTK's dark preference, from
// which WebKitGTK answers the pages' `prefers-color-scheme` (GNOME's and
// Plasma's dark styles reach GTK 3 only there). Where no portal answers, GTK's
// own preference (settings.ini, XSETTINGS, a dark theme name) stays. Call on
// the main thread once GTK is initialised.
void follow_desktop_color_scheme();

}  // namespace qualmor
