#pragma once

#include "core/dispatcher.hpp"
#include "presence/helper_presence.hpp"

namespace qualmor {

// The indicator's host commands, `show_connected_indicator_pinned` and
// `slide_connected_indicator`, answered by the helper's presence, which
// keeps where the indicator is.
void register_presence_commands(Dispatcher& dispatcher, HelperPresence& presence);

}  // namespace qualmor
