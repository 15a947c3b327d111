#pragma once

#include "app/config.hpp"
#include "core/dispatcher.hpp"
#include "core/window_facility.hpp"

namespace qualmor {

// Registers the window commands (finishing the splash, showing, hiding,
// closing and minimizing windows by label) and the system commands that
// answer for the macOS permission helpers.
// `relaunch` ends the daemon child and restarts the program; in the program
// it does not return.
void register_window_commands(Dispatcher& dispatcher, WindowFacility& windows,
                              const AppConfig& config, std::function<void()> relaunch);

// The commands' bodies, exposed for tests.
Result<Json> complete_splash(WindowFacility& windows);
Result<Json> show_window(WindowFacility& windows, const AppConfig& config,
                         const std::string& label);
Result<Json> minimize_window(WindowFacility& windows, const std::string& label);
Result<Json> open_system_url(const std::string& url);
Json check_mac_permissions();

}  // namespace qualmor
