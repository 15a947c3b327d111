#pragma once

#include <functional>
#include <string_view>

#include "core/json.hpp"
#include "core/window_facility.hpp"
#include "tray/tray_registry.hpp"

namespace qualmor {

// The PNGs of the tray icon, plain and while a helper is connected, compiled
// into the program.
std::string_view tray_icon_png();
std::string_view tray_icon_connected_png();

// Builds the German menu and the icon and installs them under the tray id,
// with the menu choices and left clicks answered on the main thread, looking
// as the tray's record says (unattended access, a helper connected). `quit`
// is what the "Beenden" entry runs.
Status install_tray_icon(TrayRegistry& tray, WindowFacility& windows, std::function<void()> quit);

// Switches the tooltip between the plain and the unattended-access text; while
// a helper is connected the connected title stays.
// Without a tray it does nothing.
Json set_unattended_active(TrayRegistry& tray, bool active);

// Shows the connected image and title, or returns to the plain image and the
// paired state's tooltip. Without a tray it does nothing.
void set_helper_connected(TrayRegistry& tray, bool connected);

}  // namespace qualmor
