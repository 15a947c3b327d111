#include "presence/helper_presence.hpp"

#include <algorithm>
#include <utility>

#include "core/log.hpp"
#include "core/main_thread.hpp"
#include "core/windows.hpp"
#include "tray/tray_icon.hpp"

namespace qualmor {
namespace {

constexpr const char* kIndicator = kIndicatorWindow;
constexpr const char* kMain = kMainWindow;

// The display's present record of a monitor, if it still has it.
std::optional<Monitor> still_there(const std::vector<Monitor>& monitors,
                                   const std::optional<Monitor>& monitor) {
  if (!monitor) return std::nullopt;
  auto it = std::find_if(monitors.begin(), monitors.end(),
                         [&](const Monitor& m) { return same_monitor(m, *monitor); });
  if (it == monitors.end()) return std::nullopt;
  return *it;
}

}  // namespace

std::optional<Monitor> choose_indicator_monitor(const std::vector<Monitor>& monitors,
                                                const std::optional<Monitor>& placed_on,
                                                const std::optional<Monitor>& main_on) {
  if (auto same = still_there(monitors, placed_on)) return same;
  // Its monitor gone, the indicator goes where the user has the program.
  if (placed_on) return still_there(monitors, main_on);
  return std::nullopt;
}

HelperPresence::HelperPresence(WindowFacility& windows, TrayRegistry& tray)
    : windows_(windows), tray_(tray) {}

std::optional<Monitor> HelperPresence::chosen_monitor() const {
  auto main_on = windows_.current_monitor(kMain);
  return choose_indicator_monitor(windows_.available_monitors(), placed_on_,
                                  main_on ? main_on.value() : std::nullopt);
}

Result<IndicatorPlacement> HelperPresence::pin(bool expanded) {
  ++generation_;
  expanded_ = expanded;
  auto pinned = pin_connected_indicator(windows_, chosen_monitor(), expanded);
  if (pinned) placed_on_ = pinned->monitor;
  return pinned;
}

void HelperPresence::bring_main_into_view() {
  if (!windows_.exists(kMain)) return;
  bring_forward(windows_, kMain);
  windows_.emit("window-shown", Json(kMain));
}

void HelperPresence::arrived(bool unattended) {
  ending_by_choice_ = false;
  unattended_ = unattended;
  set_helper_connected(tray_, true);
  if (auto pinned = pin(false); !pinned) {
    log_line("connected indicator not shown: " + pinned.error());
    // Without the indicator main is the only view of the session and the
    // only way to end it: it comes into view, even from the tray.
    bring_main_into_view();
    return;
  }
  (void)windows_.minimize(kMain);
}

void HelperPresence::left(bool by_choice) {
  ending_by_choice_ = by_choice && connected();
  ++generation_;
  expanded_ = false;
  // Also an indicator shown while no helper was known here: a page that
  // started afresh (reloaded) reports the end of a helper it never saw come.
  if (windows_.exists(kIndicator)) (void)windows_.hide(kIndicator);
  if (!connected()) return;
  set_helper_connected(tray_, false);
  // An attended session is over once its helper leaves; an unattended host
  // stays reachable and out of the way.
  if (!unattended_) bring_main_into_view();
}

void HelperPresence::end_refused() {
  if (std::exchange(ending_by_choice_, false)) arrived(unattended_);
}

void HelperPresence::desktop_changed() {
  // Only an indicator that is to be seen follows the desktop.
  if (!connected() && !windows_.is_in_view(kIndicator)) return;
  if (!windows_.display_support().edge_panel) return;
  if (auto pinned = pin(expanded_); !pinned) {
    log_line("connected indicator not placed after a desktop change: " + pinned.error());
  }
}

bool HelperPresence::indicator_closed() {
  if (!connected()) return false;
  log_line("the desktop closed the connected indicator \u2014 showing it again");
  return true;
}

Result<Json> HelperPresence::show_pinned() {
  auto pinned = pin(false);
  if (!pinned) return Error{pinned.error()};
  return Json(nullptr);
}

boost::asio::awaitable<Result<Json>> HelperPresence::slide(bool expanded) {
  // Two slides at once both play; an arrival, a departure or a desktop
  // change ends one under way.
  const unsigned generation = co_await run_on_main<unsigned>([this, expanded] {
    expanded_ = expanded;
    return generation_;
  });
  co_return co_await slide_connected_indicator(
      windows_, expanded,
      SlideGuide{[this] {
                   auto chosen = chosen_monitor();
                   if (chosen) placed_on_ = chosen;
                   return chosen;
                 },
                 [this, generation] { return generation_ == generation; }});
}

bool HelperPresence::keep_main_on_close() {
  if (!connected() || windows_.is_in_view(kIndicator)) return false;
  (void)windows_.focus(kMain);
  windows_.emit("main:kept-open", Json(nullptr));
  return true;
}

}  // namespace qualmor
