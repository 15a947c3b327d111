#pragma once

#include <sys/types.h>

#include <cstdint>
#include <filesystem>

#include "platform/result.hpp"

namespace qualmor {

// Starts `program` with no arguments (argv is just the path), the inherited
// environment and working directory, and standard input, output and error on
// /dev/null. No other descriptor reaches the child, and the child is killed
// when the thread that started it ends (with the process, in the shell's
// case). Returns the child's pid or "spawn failed ({path}): {reason}".
Result<pid_t> spawn_with_null_stdio(const std::filesystem::path& program);

// Liveness probe: kill(pid, 0) succeeds. Ids that do not name one process (0,
// or above the largest pid, which kill() would read as a process group) are
// dead without any call.
bool pid_alive(std::uint32_t pid);

// True when `pid` is some other running process whose executable is a file
// named "Qualmor.Host.Daemon" or the file `resolved_exe` names (also after
// that file was replaced on disk). Guards every signal sent to an id read
// from a file.
bool is_running_host_daemon(std::uint32_t pid, const std::filesystem::path& resolved_exe = {});

}  // namespace qualmor
