#pragma once

#include <functional>
#include <string>

#include "core/window_facility.hpp"

namespace qualmor {

// Hands a title and a body to the desktop's notification service.
using NoticeSender = std::function<void(const std::string& title, const std::string& body)>;

// Sends the notice only while the main window is out of view (hidden to the
// tray or minimised): whoever looks at main already sees what happened.
// True when it was sent.
bool notify_in_background(const WindowFacility& windows, const NoticeSender& send,
                          const std::string& title, const std::string& body);

}  // namespace qualmor
