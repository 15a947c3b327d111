/*
 * Remembers the reported helper state for the close decision and mirrors it in the tray.
 */
#include "app/helper_presence.hpp"

#include "tray/tray_icon.hpp"

namespace qualmor {

void note_helper_presence(HelperPresence& presence, TrayRegistry& tray, bool connected) {
  presence.connected = connected;
  set_helper_connected(tray, connected);
}

bool keep_main_on_close(const HelperPresence& presence, WindowFacility& windows) {
  if (!presence.connected || windows.is_in_view("connected-indicator")) return false;
  (void)windows.focus("main");
  // Reached even when focus fails, as its result is dropped: the close is still refused.
  windows.emit("main:kept-open", Json(nullptr));
  return true;
}

}  // namespace qualmor
