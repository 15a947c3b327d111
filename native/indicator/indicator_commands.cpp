#include "indicator/indicator_commands.hpp"

#include <boost/asio/steady_timer.hpp>

#include "core/main_thread.hpp"
#include "core/windows.hpp"

namespace qualmor {
namespace {

Result<std::optional<Monitor>> indicator_monitor(const WindowFacility& windows) {
  auto current = windows.current_monitor(kIndicatorWindow);
  if (!current) return Error{"current_monitor failed: " + current.error()};
  if (current.value()) return current;
  auto primary = windows.primary_monitor();
  if (!primary) return std::optional<Monitor>();
  return primary;
}

// The indicator with its left edge at `x`: what of it lies on the monitor shows.
Status pin_indicator_at(WindowFacility& windows, const IndicatorPlacement& at, double x) {
  const Status done = windows.pin_to_edge(
      kIndicatorWindow,
      EdgePin{at.monitor, at.y, indicator_visible_width(at, x), kIndicatorWidth, kIndicatorHeight});
  if (!done) return Error{"set_position failed: " + done.error()};
  return ok_status();
}

}  // namespace

Result<IndicatorPlacement> locate_connected_indicator(const WindowFacility& windows,
                                                      const std::optional<Monitor>& chosen) {
  if (!windows.exists(kIndicatorWindow)) return Error{"connected-indicator window not registered"};
  // At the screen edge above everything, or not at all: on a display that
  // keeps no window there, the main window stays the user's view of the
  // session.
  if (!windows.display_support().edge_panel) {
    return Error{"the connected indicator cannot be placed on this display"};
  }
  if (chosen) return indicator_placement(*chosen);
  auto monitor = indicator_monitor(windows);
  if (!monitor) return Error{monitor.error()};
  if (!monitor.value()) return Error{"no monitor info available"};
  return indicator_placement(*monitor.value());
}

Result<IndicatorPlacement> pin_connected_indicator(WindowFacility& windows,
                                                   const std::optional<Monitor>& chosen,
                                                   bool expanded) {
  auto placement = locate_connected_indicator(windows, chosen);
  if (!placement) return placement;
  const double x = expanded ? placement->expanded_x : placement->collapsed_x;
  if (auto done = pin_indicator_at(windows, placement.value(), x); !done) {
    return Error{done.error()};
  }
  if (auto done = windows.set_always_on_top(kIndicatorWindow, true); !done) {
    return Error{"set_always_on_top failed: " + done.error()};
  }
  if (auto done = windows.show(kIndicatorWindow); !done) {
    return Error{"show failed: " + done.error()};
  }
  return placement;
}

boost::asio::awaitable<Result<Json>> slide_connected_indicator(WindowFacility& windows,
                                                               bool expanded, SlideGuide guide) {
  auto placement = co_await run_on_main<Result<IndicatorPlacement>>([&windows, &guide] {
    return locate_connected_indicator(windows,
                                      guide.monitor ? guide.monitor() : std::optional<Monitor>());
  });
  if (!placement) co_return Error{placement.error()};
  // Always from the canonical spot of the other state: the page says where it
  // wants to be, the window's present position is not trusted.
  const IndicatorPlacement at = placement.value();
  const double from = expanded ? at.collapsed_x : at.expanded_x;
  const double to = expanded ? at.expanded_x : at.collapsed_x;
  boost::asio::steady_timer pause(co_await boost::asio::this_coro::executor);
  for (double x : slide_frames(from, to)) {
    bool wanted = true;
    const Status moved = co_await run_on_main<Status>([&windows, &at, &guide, &wanted, x] {
      wanted = !guide.wanted || guide.wanted();
      return wanted ? pin_indicator_at(windows, at, x) : ok_status();
    });
    if (!moved) co_return Error{moved.error()};
    if (!wanted) break;
    pause.expires_after(kSlideFramePause);
    co_await pause.async_wait(boost::asio::use_awaitable);
  }
  co_return Json(nullptr);
}

}  // namespace qualmor
