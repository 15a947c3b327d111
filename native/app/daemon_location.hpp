#pragma once

#include <filesystem>

#include "core/dispatcher.hpp"

namespace qualmor {

// Where an installed package keeps the daemon: beside the shell executable.
// The splash names it when no daemon could be found, so the user learns
// where the program looked. `shell_exe` is the running executable or the
// failure to obtain it.
Result<Json> bundled_daemon_path(const Result<std::filesystem::path>& shell_exe);

// Registers `bundled_daemon_path` (no arguments, read-only, main thread).
void register_daemon_location_command(Dispatcher& dispatcher);

}  // namespace qualmor
