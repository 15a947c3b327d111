#include "tray/main_in_reach.hpp"

#include <utility>

#include "core/log.hpp"
#include "core/windows.hpp"

namespace qualmor {

MainInReach::MainInReach(WindowFacility& windows, ReachHooks hooks)
    : windows_(windows), hooks_(std::move(hooks)) {}

void MainInReach::start() {
  // Without a host, the indicator library falls back to an icon of the X11
  // system tray; on any other display that fallback has no window to draw
  // in, so there the icon waits for a host.
  if (windows_.display_support().embedded_tray && !install()) {
    keep_main_in_reach(false);
    hooks_.announce(false);
    return;
  }
  host_watch_ = std::make_unique<TrayHostWatch>([this](bool host) { host_changed(host); });
}

bool MainInReach::install() {
  if (installed_) return *installed_;
  auto installed = hooks_.install_icon();
  installed_ = static_cast<bool>(installed);
  if (!installed) {
    log_line("tray install failed: " + installed.error());
    return false;
  }
  return true;
}

void MainInReach::host_changed(bool host) {
  const bool first = !std::exchange(host_known_, true);
  const bool shown = host && install();
  if (!host) {
    log_line("no tray host found \u2014 closing the main window minimises it");
  } else if (!first && shown) {
    log_line("tray host found \u2014 closing the main window hides it to the tray");
  }
  keep_main_in_reach(shown);
  // The notice says how to get back and how to quit, so it waits for the answer.
  if (first) hooks_.announce(shown);
}

void MainInReach::keep_main_in_reach(bool tray_shown) {
  hooks_.close_minimizes(!tray_shown);
  // Before the splash hands over, main is hidden because it is not ready.
  if (tray_shown || !windows_.exists(kMainWindow) || windows_.exists(kSplashWindow)) return;
  if (auto state = windows_.window_state(kMainWindow); state && !state->visible) {
    (void)windows_.minimize(kMainWindow);
    (void)windows_.show(kMainWindow);
  }
}

}  // namespace qualmor
