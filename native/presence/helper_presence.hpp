#pragma once

#include <boost/asio/awaitable.hpp>
#include <optional>
#include <vector>

#include "core/window_facility.hpp"
#include "indicator/indicator_commands.hpp"
#include "tray/tray_registry.hpp"

namespace qualmor {

// Where a connected helper shows on the desktop, kept true from the helper's
// arrival to its departure: the indicator at the right edge of its monitor
// (main minimised), or main in view where the indicator cannot show; the
// tray's connected look; and, whatever the desktop does meanwhile (monitors
// added, removed, resized, rescaled, rearranged, the indicator closed by the
// compositor), the indicator back at the edge as it was, collapsed or open.
//
// The main page reports arrivals and departures (the same reports the
// connection history takes); the desktop reports its changes. Everything
// runs on the main thread.
class HelperPresence {
 public:
  HelperPresence(WindowFacility& windows, TrayRegistry& tray);

  // A helper arrived. Every arrival starts from the collapsed tab, whatever
  // the last helper left (panel open, a slide under way, a monitor gone).
  void arrived(bool unattended);
  // The helper left: the indicator goes, and an attended session's main
  // window comes back into view to say so. `by_choice`: the person chose
  // "End session", and the daemon has yet to stop the session.
  void left(bool by_choice = false);
  // The daemon did not confirm the stop "End session" asked for: unless the
  // helper was reported gone meanwhile, it is still here and shown again.
  void end_refused();
  // Whether a helper is here, as the tray's record, which this keeps, says.
  bool connected() const { return tray_.helper_connected; }

  // The monitors changed: the indicator goes back to the edge of the monitor
  // it was on, else of main's, as it was. Also after the desktop closed it.
  void desktop_changed();
  // The desktop closed the indicator's window (it is kept, hidden). True when
  // it is to be shown again once the desktop has settled.
  bool indicator_closed();

  // The host commands: the collapsed indicator, and a slide open or closed.
  Result<Json> show_pinned();
  boost::asio::awaitable<Result<Json>> slide(bool expanded);

  // Asked when main is about to close. Main is the view of a session whenever
  // the indicator is not in view; closing it then would leave no sign on
  // screen that a helper is connected, so it stays, comes to the front and
  // the pages hear "main:kept-open". True when the close is to be refused.
  bool keep_main_on_close();

 private:
  std::optional<Monitor> chosen_monitor() const;
  Result<IndicatorPlacement> pin(bool expanded);
  void bring_main_into_view();

  WindowFacility& windows_;
  TrayRegistry& tray_;
  bool unattended_ = false;
  bool expanded_ = false;
  // The last departure was "End session", whose stop is not confirmed yet.
  bool ending_by_choice_ = false;
  // The monitor the indicator was last placed on.
  std::optional<Monitor> placed_on_;
  // Counts every new start of the indicator: a slide begun before one stops.
  unsigned generation_ = 0;
};

// The monitor for the indicator among the display's `monitors`: the one it
// was `placed_on`, while that is still there, else the one `main_on`; empty
// for the indicator's own default (the monitor it is on, else the primary).
std::optional<Monitor> choose_indicator_monitor(const std::vector<Monitor>& monitors,
                                                const std::optional<Monitor>& placed_on,
                                                const std::optional<Monitor>& main_on);

}  // namespace qualmor
