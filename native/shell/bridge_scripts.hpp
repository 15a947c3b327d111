#pragma once

#include <string_view>

namespace qualmor {

// The page world's `__qualmorHost` (bridge_page.js) and the isolated world's
// relay (bridge_relay.js), compiled in; data() of each is NUL-terminated.
std::string_view bridge_page_script();
std::string_view bridge_relay_script();

namespace bridge_scripts {

// The isolated world that alone can reach the message handler.
inline constexpr const char* kWorld = "qualmor-bridge";
inline constexpr const char* kHandler = "qualmorHost";
// Reached only by the relay's own link interception: what arrives here was
// the user's action.
inline constexpr const char* kLinkHandler = "qualmorLink";

}  // namespace bridge_scripts
}  // namespace qualmor
