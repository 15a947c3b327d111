#pragma once

#include "platform/window_facility.hpp"
#include "tray/tray_registry.hpp"

namespace qualmor {

// Whether a helper is connected, as the main page reports it to the shell:
// the same arrivals and ends the connection history takes, whether or not
// the indicator could be shown or the history written.
struct HelperPresence {
  bool connected = false;
};

// Takes one report and shows it in the tray (image and title).
void note_helper_presence(HelperPresence& presence, TrayRegistry& tray, bool connected);

// Asked when main is about to close. Main is the view of a session whenever
// the indicator is not in view; closing it then would leave no sign on
// screen that a helper is connected, so it stays, comes to the front and the
// pages hear "main:kept-open". True when the close is to be refused.
bool keep_main_on_close(const HelperPresence& presence, WindowFacility& windows);

}  // namespace qualmor
