/*
 * Routes the indicator's two commands to the shared presence; both handlers hold it by reference,
 * so it must outlive the dispatcher's use of them.
 */
#include "presence/presence_commands.hpp"

namespace qualmor {

void register_presence_commands(Dispatcher& dispatcher, HelperPresence& presence) {
  dispatcher.add_main("show_connected_indicator_pinned", {},
                      [&presence](const Json&, const Caller&) { return presence.show_pinned(); });
  dispatcher.add_task(
      "slide_connected_indicator", {{"expanded", ArgType::Boolean}},
      [&presence](Json args) { return presence.slide(args.at("expanded").get<bool>()); });
}

}  // namespace qualmor
