#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "core/result.hpp"

namespace qualmor {

inline constexpr const char* kDaemonFileName = "Qualmor.Host.Daemon";

// Works out which daemon executable to start: the QUALMOR_DAEMON_EXE override,
// then the packaged locations beside the running shell, then a development
// checkout. Reads the environment and /proc/self/exe; resolves afresh on
// every call so a daemon installed while the shell runs is picked up. An
// override that is not valid UTF-8 fails the start (and is logged).
Result<std::filesystem::path> resolve_daemon_exe();

// The same search with its inputs passed in: the override's value (absent
// when unset or not valid UTF-8) and the running executable's path or the
// failure to obtain it. Only the file system is consulted.
Result<std::filesystem::path> resolve_daemon_exe_from(
    const std::optional<std::string>& override_value,
    const Result<std::filesystem::path>& shell_exe);

// The running executable with every symbolic link resolved.
Result<std::filesystem::path> current_exe_path();

}  // namespace qualmor
