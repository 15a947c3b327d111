#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include "platform/window_config.hpp"

namespace qualmor {

// The size hints a window was given, kept so that later changes (a new fixed
// size, the user-position flag) add to them instead of replacing them.
struct SizeHints {
  GdkGeometry geometry{};
  GdkWindowHints mask{};
};

// Applies a window-table entry's title, size, size limits, placement and
// flags to a new GTK window; returns the size hints it set.
SizeHints apply_window_settings(GtkWindow* window, const WindowConfig& config);

// Resizes a window; a fixed-size window keeps its fixed size, now the new one.
void resize_window(GtkWindow* window, SizeHints& hints, int width, int height);

// Moves a window to a position in logical pixels, also one partly off-screen.
void move_window(GtkWindow* window, SizeHints& hints, double x, double y);

// Lets the desktop show through where the page draws nothing.
void make_transparent(GtkWidget* window, WebKitWebView* view);

}  // namespace qualmor
