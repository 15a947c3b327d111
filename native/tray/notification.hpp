#pragma once

#include <string>

namespace qualmor {

// Shows one desktop notification from "Qualmor Host". Fire and forget: a
// missing service is ignored.
void show_notification(const std::string& title, const std::string& body);

// Tells the user through the desktop's notification service that the program
// keeps running in the tray. Fire and forget: a missing service is ignored.
void show_startup_notification();

}  // namespace qualmor
