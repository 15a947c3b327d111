#pragma once

#include <optional>
#include <string>

namespace qualmor {

// One entry of the window table: everything a window is created with.
struct WindowConfig {
  std::string label;
  std::string url;
  std::string title;
  int width = 0;
  int height = 0;
  std::optional<int> min_width;
  std::optional<int> min_height;
  bool centered = false;
  bool visible = true;
  bool resizable = true;
  bool decorations = true;
  bool transparent = false;
  bool always_on_top = false;
  bool skip_taskbar = false;
  bool focus = true;
  bool focusable = true;
  // Kept against a monitor's edge above other windows, on every workspace,
  // never taking the keyboard focus: the display system gives it its place.
  bool edge_panel = false;
  // Nothing on Linux reads the next three: GTK 3 leaves them to the window manager.
  bool shadow = true;
  bool maximizable = true;
  bool minimizable = true;
  bool closable = true;
  // Closing the window (from the window manager or `close_window`) only
  // hides it: the program lives on in the tray and shows it again.
  bool close_hides = false;
  // Nothing on Linux reads it: the web view accepts dropped files by default.
  bool drag_drop = true;
};

}  // namespace qualmor
