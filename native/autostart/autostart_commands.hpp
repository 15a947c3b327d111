#pragma once

#include <functional>

#include "autostart/autostart_entry.hpp"
#include "core/dispatcher.hpp"

namespace qualmor {

// What a switch and unattended access do to the entry. The file is read
// afresh each time, so an entry deleted by hand, switched off in the
// desktop's own settings or changed by another session of the same user is
// seen as it is.
//
// The person's switch: on writes the entry without the program's mark (it
// is theirs now, and revoking leaves it); off removes it.
Result<AutostartState> set_autostart(const AutostartEntry& entry, bool enabled);
// Enabling unattended access turns an entry that is off on, with the mark;
// one that is on stays as it is. True when this turned it on.
Result<bool> autostart_for_unattended(const AutostartEntry& entry);
// Revoking unattended access removes the entry only when it carries the mark.
// True when this removed it.
Result<bool> autostart_after_revoke(const AutostartEntry& entry);

// Registers `autostart_status` → whether the desktop starts the program at
// login; `set_autostart` {enabled} → the same after the change; and
// `autostart_with_unattended` {enabled} → whether enabling (true) turned the
// entry on or revoking (false) took it away. `locate` finds the entry afresh
// for each command, from the environment as it is then.
using AutostartLocator = std::function<Result<AutostartEntry>()>;
void register_autostart_commands(Dispatcher& dispatcher, AutostartLocator locate);

}  // namespace qualmor
