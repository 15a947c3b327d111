#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace qualmor {

// What came with a user's request to bring a window forward: the time of the
// action on the window system's clock (0 when unknown), and the startup id or
// activation token that a launcher or a panel handed over (empty when none).
// Compositors with focus-stealing prevention raise and focus a window only
// for one of the two.
struct UserActivation {
  std::uint32_t time = 0;
  std::string token;
};

// A launch's startup notification id: the time it carries after its last
// "_TIME" (0 without one), and the id itself as the token.
UserActivation activation_from_startup_id(std::string_view id);

// Keeps an activation for the next window brought forward (main thread only).
void note_user_activation(UserActivation activation);

// The noted activation, once, for the window brought forward now: none (the
// request is the user's of this moment: a tray choice, a click in a page, a
// launch without a startup id) when nothing was noted or it has gone stale.
// Each display system hands it on its own way (DisplaySystem::present).
UserActivation take_user_activation();

}  // namespace qualmor
