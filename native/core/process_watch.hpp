#pragma once

#include <sys/types.h>

#include <functional>

namespace qualmor {

// Calls `on_exit` on the GLib main thread once process `pid` has ended (it is
// not reaped here). Safe to call from any thread. A process that cannot be
// watched (no pidfd support) is silently not watched.
void watch_process_exit(pid_t pid, std::function<void()> on_exit);

}  // namespace qualmor
