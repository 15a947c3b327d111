#include "tray/tray_menu.hpp"

#include "core/windows.hpp"

namespace qualmor {

void on_tray_menu(std::string_view id, WindowFacility& windows, const std::function<void()>& quit) {
  if (id == "tray_open") {
    bring_forward(windows, kMainWindow);
  } else if (id == "tray_pair") {
    // Pairing management is a dialog inside the main window, which opens it
    // on the event.
    bring_forward(windows, kMainWindow);
    windows.emit("pairing:manage-requested", nullptr);
  } else if (id == kTrayRevokeEntry) {
    // The page asks the user and revokes; the event goes out even without main.
    bring_forward(windows, kMainWindow);
    windows.emit("unattended:revoke-requested", nullptr);
  } else if (id == "tray_quit") {
    quit();
  }
}

void on_tray_icon_event(const TrayIconEvent& event, WindowFacility& windows) {
  const bool left_click = event.kind == TrayIconEvent::Kind::Click &&
                          event.button == TrayIconEvent::Button::Left && event.released;
  if (left_click || event.kind == TrayIconEvent::Kind::ContextMenu) {
    bring_forward(windows, kMainWindow);
  }
}

const char* unattended_tooltip(bool active) {
  return active ? kTrayTooltipUnattended : kTrayTooltipIdle;
}

TrayLook tray_look(bool helper_connected, bool unattended_active) {
  if (helper_connected) return {kTrayConnectedImage, kTrayTooltipHelperConnected};
  return {kTrayId, unattended_tooltip(unattended_active)};
}

}  // namespace qualmor
