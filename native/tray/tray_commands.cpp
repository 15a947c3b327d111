#include "tray/tray_commands.hpp"

#include "tray/tray_icon.hpp"

namespace qualmor {

void register_tray_commands(Dispatcher& dispatcher, TrayRegistry& tray) {
  dispatcher.add_main("set_unattended_active", {{"active", ArgType::Boolean}},
                      [&tray](const Json& args, const Caller&) -> Result<Json> {
                        return set_unattended_active(tray, args.at("active").get<bool>());
                      });
}

}  // namespace qualmor
