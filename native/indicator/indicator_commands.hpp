#pragma once

#include <boost/asio/awaitable.hpp>

#include "indicator/placement.hpp"
#include "platform/dispatcher.hpp"
#include "platform/window_facility.hpp"

namespace qualmor {

// The indicator's window and the placement on its monitor: the monitor it is
// on, else the primary one. Fails with the commands' texts.
Result<IndicatorPlacement> locate_connected_indicator(const WindowFacility& windows);

// Sizes the indicator, parks it with only its tab on screen, keeps it above
// other windows and shows it without taking the focus.
Result<Json> show_connected_indicator_pinned(WindowFacility& windows);

// Slides the indicator open (`expanded`) or back to its tab in eased frames.
// Window operations run on the main thread; the pauses block no thread.
boost::asio::awaitable<Result<Json>> slide_connected_indicator(WindowFacility& windows,
                                                               bool expanded);

void register_indicator_commands(Dispatcher& dispatcher, WindowFacility& windows);

}  // namespace qualmor
