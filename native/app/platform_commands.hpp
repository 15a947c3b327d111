#pragma once

#include <string>

#include "app/config.hpp"
#include "core/dispatcher.hpp"
#include "core/window_facility.hpp"

namespace qualmor {

// What `plugin:opener|open_url` answers a page script that calls it itself:
// links open only from the user's click on them.
inline constexpr const char* kOpenUrlNeedsUserAction = "links open only from the user's click";

// The dispatcher's access rule: a platform command ("plugin:SERVICE|COMMAND")
// must be in the access-control table for the calling window's label, else it
// is refused with "Command {} not allowed by ACL". The shell's own commands
// are open to every window.
Status check_access(const AppConfig& config, const std::string& command, const Caller& caller);

// Registers the platform commands this shell implements: the application's
// identity, host-event listening and emitting, the read-only window and
// monitor queries, the locale and the link opener. Platform commands the
// table allows but the shell lacks answer "Command {} not found" like any
// other unknown name. `windows` and `config` must outlive the dispatcher.
void register_platform_commands(Dispatcher& dispatcher, WindowFacility& windows,
                                const AppConfig& config);

}  // namespace qualmor
