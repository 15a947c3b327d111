#pragma once

#include "core/dispatcher.hpp"
#include "tray/tray_registry.hpp"

namespace qualmor {

// Registers `set_unattended_active` {active}: the icon's tooltip and the
// revoke entry follow whether unattended access is on.
void register_tray_commands(Dispatcher& dispatcher, TrayRegistry& tray);

}  // namespace qualmor
