#pragma once

#include <array>
#include <functional>
#include <string>
#include <string_view>

#include "core/window_facility.hpp"

namespace qualmor {

inline constexpr const char* kTrayId = "qualmor-host-tray";
inline constexpr const char* kTrayTooltipIdle = "Qualmor Host läuft im Hintergrund";
inline constexpr const char* kTrayTooltipUnattended =
    "Qualmor Host — Unbeaufsichtigter Zugriff aktiv";
// While a helper is connected the icon and its title say so.
inline constexpr const char* kTrayConnectedImage = "qualmor-host-tray-connected";
inline constexpr const char* kTrayTooltipHelperConnected = "Qualmor Host — Helfer verbunden";

struct TrayMenuEntry {
  const char* id;
  const char* label;
  // A separator goes before the entry, keeping quitting apart from the rest.
  bool separated = false;
};

inline constexpr const char* kTrayRevokeEntry = "tray_revoke_unattended";

// The tray menu, in order. German whatever language the pages use. "Öffnen"
// stays first: panels that show such items as a menu only (and never send a
// left click) leave the user that way back to the main window.
inline constexpr std::array<TrayMenuEntry, 4> kTrayMenu = {{
    {"tray_open", "Öffnen"},
    {"tray_pair", "Pairing-Verwaltung"},
    {kTrayRevokeEntry, "Unbeaufsichtigten Zugriff widerrufen\u2026"},
    {"tray_quit", "Beenden", true},
}};

// What happened on the tray icon itself.
// A ContextMenu is a host's request for the item's own context menu, made by
// hosts that cannot show the menu they were given (swaybar).
struct TrayIconEvent {
  enum class Kind { Click, DoubleClick, Enter, Move, Leave, ContextMenu };
  enum class Button { Left, Right, Middle };
  Kind kind = Kind::Click;
  Button button = Button::Left;
  bool released = false;  // a click's button state: up (true) or down
};

// A menu choice by entry id. `quit` ends the daemon child and the program.
void on_tray_menu(std::string_view id, WindowFacility& windows, const std::function<void()>& quit);

// A left click, once the button is released, brings the main window forward;
// so does a host's request for a context menu it cannot show: the main window
// offers what the menu would, quitting included.
void on_tray_icon_event(const TrayIconEvent& event, WindowFacility& windows);

const char* unattended_tooltip(bool active);

// The icon's image name and title: the connected look while a helper is
// connected, otherwise the plain image and the paired state's tooltip.
struct TrayLook {
  const char* image;
  const char* title;
};
TrayLook tray_look(bool helper_connected, bool unattended_active);

}  // namespace qualmor
