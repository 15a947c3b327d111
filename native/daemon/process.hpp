#pragma once

#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <string>

#include "core/result.hpp"

namespace qualmor {

// A started daemon as the shell holds it. `pid` is the daemon's keeper, the
// small program "qualmor-keeper" beside the shell's executable, which runs
// the daemon as its only child in a process group of its own and adopts
// whatever the daemon leaves orphaned. The keeper ends that whole tree, then
// itself, as soon as `lifeline` closes: when the shell closes it, and when
// the shell ends in any way, SIGKILL included. It also ends the tree when the
// daemon itself exits, and then exits with the daemon's own wait status.
// Dropping the handle ends nothing.
struct DaemonChild {
  pid_t pid;
  int lifeline = -1;  // -1: a plain process, ended with SIGKILL instead.
};

// Starts `program` with no arguments (argv is just the path), the inherited
// environment and working directory, and standard input, output and error on
// /dev/null, under a keeper (above). No other descriptor reaches the daemon.
// Returns the handle or "spawn failed ({path}): {reason}".
Result<DaemonChild> spawn_with_null_stdio(const std::filesystem::path& program);

// Ends the daemon's whole tree and waits for the keeper (blocking); gives the
// keeper's raw wait status, the daemon's own. The handle is spent afterwards.
int end_and_reap(const DaemonChild& child);

// A wait status as a person reads it: "exit status 1", "signal 9 (SIGKILL)".
std::string describe_wait_status(int status);

// Liveness probe: kill(pid, 0) succeeds. Ids that do not name one process (0,
// or above the largest pid, which kill() would read as a process group) are
// dead without any call.
bool pid_alive(std::uint32_t pid);

// True when `pid` is some other running process whose executable is the file
// `resolved_exe` names (also after that file was replaced on disk). A name
// alone proves nothing: any program may be called "Qualmor.Host.Daemon".
// Guards every signal sent to an id read from a file.
bool is_running_host_daemon(std::uint32_t pid, const std::filesystem::path& resolved_exe);

}  // namespace qualmor
