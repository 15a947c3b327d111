#pragma once

#include <boost/asio/awaitable.hpp>
#include <functional>
#include <optional>

#include "core/window_facility.hpp"
#include "indicator/placement.hpp"

namespace qualmor {

// The indicator's window and the placement on a monitor: `chosen` where its
// owner chose one, else the monitor the window is on, else the primary one.
// Fails with the commands' texts.
Result<IndicatorPlacement> locate_connected_indicator(const WindowFacility& windows,
                                                      const std::optional<Monitor>& chosen = {});

// Sizes the indicator, parks it open (`expanded`) or with only its tab on
// screen, keeps it above other windows and shows it without taking the
// focus. The placement it took.
Result<IndicatorPlacement> pin_connected_indicator(WindowFacility& windows,
                                                   const std::optional<Monitor>& chosen,
                                                   bool expanded);

// What a slide asks its owner, on the main thread: the monitor to slide on
// (empty for the indicator's own), and before each frame whether it is still
// wanted; one that is not ends there, without error.
struct SlideGuide {
  std::function<std::optional<Monitor>()> monitor;
  std::function<bool()> wanted;
};

// Slides the indicator open (`expanded`) or back to its tab in eased frames.
// Window operations run on the main thread; the pauses block no thread.
boost::asio::awaitable<Result<Json>> slide_connected_indicator(WindowFacility& windows,
                                                               bool expanded,
                                                               SlideGuide guide = {});

}  // namespace qualmor
