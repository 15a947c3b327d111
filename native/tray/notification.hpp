#pragma once

namespace qualmor {

// Tells the user through the desktop's notification service that the program
// keeps running in the tray. Fire and forget: a missing service is ignored.
void show_startup_notification();

}  // namespace qualmor
