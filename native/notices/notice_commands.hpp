#pragma once

#include "core/dispatcher.hpp"
#include "notices/background_notice.hpp"

namespace qualmor {

// Registers `notify_in_background` {title, body} → whether it was sent. The
// page words the notice, so it reads in the interface's language.
void register_notice_commands(Dispatcher& dispatcher, const WindowFacility& windows,
                              NoticeSender send);

}  // namespace qualmor
