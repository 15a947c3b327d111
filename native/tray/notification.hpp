#pragma once

#include <string>

namespace qualmor {

// Shows one desktop notification from "Qualmor Host". Fire and forget: a
// missing service is ignored.
void show_notification(const std::string& title, const std::string& body);

// Tells the user through the desktop's notification service that the program
// keeps running, and how to get back to it and quit: through the tray icon
// where a panel shows it, else through the main window.
// Fire and forget: a missing service is ignored.
void show_startup_notification(bool tray_shown);

}  // namespace qualmor
