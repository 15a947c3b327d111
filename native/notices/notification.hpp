#pragma once

#include <string>

namespace qualmor {

inline constexpr const char* kStartupNotificationTitle = "Qualmor Host läuft";
inline constexpr const char* kStartupNotificationBody =
    "Qualmor Host läuft im Hintergrund. Über das Tray-Symbol kannst du den Zugriff verwalten "
    "oder den Dienst beenden.";
// Where no panel shows the icon, closing main only minimises it, and main
// itself offers quitting.
inline constexpr const char* kStartupNotificationBodyWithoutTray =
    "Qualmor Host läuft. Diese Arbeitsumgebung zeigt kein Tray-Symbol: Beim Schliessen wird das "
    "Fenster nur minimiert und bleibt in der Fensterliste. Über «Beenden» im Fenster kannst du den "
    "Dienst beenden.";

// Shows one desktop notification from "Qualmor Host". Fire and forget: a
// missing service is ignored.
void show_notification(const std::string& title, const std::string& body);

// Tells the user through the desktop's notification service that the program
// keeps running, and how to get back to it and quit: through the tray icon
// where a panel shows it, else through the main window.
// Fire and forget: a missing service is ignored.
void show_startup_notification(bool tray_shown);

}  // namespace qualmor
