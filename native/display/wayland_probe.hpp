#pragma once

#include <string_view>

namespace qualmor {

// Whether the compositor named by WAYLAND_DISPLAY offers a global of this
// interface; false when there is no compositor to ask. One round trip.
bool wayland_offers_global(std::string_view interface);

}  // namespace qualmor
