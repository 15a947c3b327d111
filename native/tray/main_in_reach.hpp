#pragma once

#include <functional>
#include <memory>
#include <optional>

#include "core/result.hpp"
#include "core/window_facility.hpp"
#include "tray/tray_host_watch.hpp"

namespace qualmor {

// What keeping main within reach acts on beside the windows.
struct ReachHooks {
  // Whether closing main minimises it (true) or hides it to the tray.
  std::function<void(bool minimizes)> close_minimizes;
  // Installs the tray icon. Asked at most once: an icon that failed stays away.
  std::function<Status()> install_icon;
  // The start-up notice, given once whether the tray shows the icon is known.
  std::function<void(bool tray_shown)> announce;
};

// Keeps the main window where the user can get it back: through the tray
// icon while a panel shows it (closing main hides it to the tray), through
// the window list and the dash while none does (closing main minimises it,
// and a main window hidden to a tray that went away comes back minimised).
// Main thread only.
class MainInReach {
 public:
  MainInReach(WindowFacility& windows, ReachHooks hooks);
  MainInReach(const MainInReach&) = delete;
  MainInReach& operator=(const MainInReach&) = delete;

  // Once the windows exist. Where the display has a system tray of its own
  // (X11) the icon is installed at once; elsewhere it waits for a panel to
  // host it, which this then follows on the session bus.
  void start();
  // A panel's tray host came or went: the watch's first answer and every change.
  void host_changed(bool host);

 private:
  bool install();
  void keep_main_in_reach(bool tray_shown);

  WindowFacility& windows_;
  ReachHooks hooks_;
  std::unique_ptr<TrayHostWatch> host_watch_;
  bool host_known_ = false;
  // Whether the icon was installed; empty until it is tried.
  std::optional<bool> installed_;
};

}  // namespace qualmor
