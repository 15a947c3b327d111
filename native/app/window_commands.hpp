#pragma once

#include <functional>

#include "app/config.hpp"
#include "core/dispatcher.hpp"
#include "core/window_facility.hpp"

namespace qualmor {

// The program's ways out, which only its assembly can take: `quit` ends the
// daemon child and the program; `relaunch` ends the daemon child and starts
// the program afresh, and in the program does not return.
struct ProgramExits {
  std::function<void()> quit;
  std::function<void()> relaunch;
};

// Registers the window commands (finishing the splash, showing, hiding,
// closing and minimizing windows by label), `quit_app` and `relaunch_app`,
// and the system commands that answer for the macOS permission helpers.
void register_window_commands(Dispatcher& dispatcher, WindowFacility& windows,
                              const AppConfig& config, ProgramExits exits);

// The commands' bodies, exposed for tests.
Result<Json> complete_splash(WindowFacility& windows);
Result<Json> show_window(WindowFacility& windows, const AppConfig& config,
                         const std::string& label);
Result<Json> minimize_window(WindowFacility& windows, const std::string& label);
Result<Json> open_system_url(const std::string& url);
Json check_mac_permissions();

}  // namespace qualmor
